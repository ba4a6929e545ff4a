// frmSsetup: the configuration window. Nothing to configure: the icon, the title with its
// version, a credit line and OK. It centres itself when it loads.
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace setup {

using platform::Integer;
using platform::Long;

// Half of a difference in twips: rounded to a whole number (halves to even), then halved
// with truncation toward zero.
Long centredOffset(double screenExtent, double windowExtent);

class FrmSsetup {
public:
    explicit FrmSsetup(platform::Machine machine);

    platform::Form& form() { return *frmSsetup; }

private:
    // Events.
    void formLoad();
    void formUnload(Integer& cancel);
    void cmdOKClick();

    platform::Machine machine;
    std::unique_ptr<platform::Form> frmSsetup;
};

}  // namespace setup
