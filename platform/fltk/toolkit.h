// The seam on Linux: FLTK windows and widgets on X11, the X server's own screen saver for the
// screen-saver-active flag, and an invisible cursor for a hidden pointer. The forms' logic is
// the form core's; this toolkit runs FLTK's loop and answers the toolkit's questions.
//
// Covers: forms built hidden from a design, picture boxes, labels, an icon image, a push
// button, timers, modal and modeless showing, the message box, the event pump, the previous
// instance test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fltk/x11/host_window.h"
#include "platform/fltk/form_input.h"
#include "platform/fltk/instance_lock.h"
#include "platform/form_core.h"
#include "platform/toolkit_base.h"

namespace platform::fltk {

class FltkWindow;

class FltkToolkit final : public ToolkitBase {
public:
    FltkToolkit(int argc, char** argv);

    // Toolkit
    void messageBox(std::string_view prompt) override;
    bool prevInstance() override;
    void doEvents() override;

    // User32
    Long SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) override;
    Long ShowCursor(Long show) override;

    // EventLoop
    void waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) override;
    void waitForEvents() override;

    // The windows whose pointer follows the display count.
    void windowOpened(FltkWindow& window);
    void windowClosed(FltkWindow& window);
    [[nodiscard]] bool pointerHidden() const { return cursorCount_ < 0; }
    [[nodiscard]] const EventPump& eventPump() const { return pump_; }

    // The monitors: the root's whole size, and the primary, where the screen's size is.
    [[nodiscard]] Desk desk() const;
    // From now on, every window over the desk follows the monitors as they change.
    void watchDesk();

    // The host's window for a full-screen window, looked up the first time one is shown; from
    // then on its size is the screen's.
    const HostWindow* hostWindow();

private:
    std::unique_ptr<NativeWindow> makeWindow(FormCore& core) override;
    Size screenPixels() override;
    // Runs one of FLTK's waits as a pump: input held since the last one goes first.
    template <typename Wait>
    void pump(Wait wait);

    EventPump pump_;
    InstanceLock instanceLock_;
    std::vector<FltkWindow*> windows_;
    int cursorCount_ = 0;
    std::optional<HostWindow> host_;
    bool hostLookedUp_ = false;
};

}  // namespace platform::fltk
