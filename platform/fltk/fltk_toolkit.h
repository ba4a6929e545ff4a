// The seam on Linux: FLTK windows and widgets on X11, the X server's own screen saver for the
// screen-saver-active flag, and an invisible cursor for a hidden pointer.
//
// Covers: forms built hidden from a design, picture boxes, labels, an icon image, a push
// button, timers, modal and modeless showing, the message box, the event pump, the previous
// instance test. Every change of colour, picture, place or visibility is sent to the X server
// and synced before the call returns, so that it shows during the busy waits that follow.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fltk/host_window.h"
#include "platform/fltk/session_inhibitor.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"

namespace platform::fltk {

class FltkForm;

class FltkToolkit final : public Toolkit, public User32 {
public:
    FltkToolkit(int argc, char** argv);
    ~FltkToolkit() override;
    FltkToolkit(const FltkToolkit&) = delete;
    FltkToolkit& operator=(const FltkToolkit&) = delete;

    // Toolkit
    std::unique_ptr<Form> createForm(const FormDesign& design, FormEvents events) override;
    void messageBox(std::string_view prompt) override;
    double screenWidth() override;
    double screenHeight() override;
    std::string command() override;
    bool prevInstance() override;
    double rnd() override;
    void doEvents() override;
    void end() override;

    // User32
    Long SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) override;
    Long ShowCursor(Long show) override;

    // The toolkit's own loop, after the start-up window's load event.
    void run();

    // Bookkeeping of the forms that are open, for the loop's end and the pointer.
    void formOpened(FltkForm& form);
    void formClosed(FltkForm& form);
    [[nodiscard]] bool pointerHidden() const { return cursorCount_ < 0; }

    // The host's window for a full-screen window, looked up the first time one is shown; from
    // then on its size is the screen's.
    const HostWindow* hostWindow();

private:
    std::string command_;
    RandomSequence random_;
    std::vector<FltkForm*> openForms_;
    int cursorCount_ = 0;
    bool ended_ = false;
    int instanceSocket_ = -1;
    SessionInhibitor inhibitor_;
    std::optional<HostWindow> host_;
    bool hostLookedUp_ = false;
};

}  // namespace platform::fltk
