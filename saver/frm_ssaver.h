// frmSsaver: the full-screen saver window. Its load event is the program's main routine:
// it reads the switch and runs the show, opens the configuration window, shows the password
// note or simply closes. Its input handlers only set quitFlag; the show winds itself down.
#pragma once

#include <array>

#include "platform/program.h"
#include "platform/toolkit.h"

namespace saver {

using platform::Integer;
using platform::Long;

// The busy work of one pass of SubWait (saver/pass_work.cpp). The program links the real
// work; the unit tests link a counter in its place, so they count the passes of the very loop
// the program runs.
void passWork();

// The first mouse position the window was told of, in twips; (0, 0) means none yet.
struct MousePosition {
    Long x = 0;
    Long y = 0;
};

// The frames the show hands to anipicbox, numbered 1 to 4.
class FramePics {
public:
    platform::PictureRef& operator()(int n) { return pictures_.at(static_cast<std::size_t>(n - 1)); }

private:
    std::array<platform::PictureRef, 4> pictures_;
};

class FrmSsaver final : public platform::StartupWindow {
public:
    explicit FrmSsaver(platform::Machine machine);

    platform::Form& form() override { return *frmSsaver; }

    // Delays by (wt + 1)^2 passes, or one pass once quitFlag is -1; never pumps events.
    void SubWait(Long& wt);

private:
    // Events.
    void formLoad();
    void formUnload(Integer& cancel);
    void formClick();
    void formKeyDown(Integer& keyCode, Integer& shift);
    void formMouseMove(Integer& button, Integer& shift, float& x, float& y);
    void tmrExitNotifyTimer();

    // The show, in the steps it performs.
    void showSequence();
    void placeAnipicbox();
    void idlePhase();
    void flashPhase();
    void restOnBlack();
    void waitPasses(Long count);

    platform::Machine machine;

    // Controls.
    std::unique_ptr<platform::Form> frmSsaver;
    std::array<platform::PictureBox*, 6> picform{};
    platform::PictureBox* anipicbox = nullptr;
    platform::Timer* tmrExitNotify = nullptr;

    // Module variables.
    Integer quitFlag = platform::falseValue;
    FramePics framePics;
    MousePosition firstMouse;
};

}  // namespace saver
