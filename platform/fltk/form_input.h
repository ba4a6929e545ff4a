// The top-level FLTK window of a form: routes the window's own input to the form core, in the
// core's terms, and keeps input over a visible control away from it.
#pragma once

#include <FL/Fl_Window.H>

namespace platform {
class FormCore;
}

namespace platform::fltk {

class FormWindow final : public Fl_Window {
public:
    FormWindow(FormCore& core, int w, int h);

    int handle(int event) override;

private:
    [[nodiscard]] bool overVisibleControl() const;

    FormCore& core_;
};

}  // namespace platform::fltk
