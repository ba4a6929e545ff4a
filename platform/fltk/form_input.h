// The top-level FLTK window of a form: routes the window's own input to the form core, in the
// core's terms, and keeps input over a visible control away from it. Input reaches the core
// only while the toolkit pumps events, as on Windows: FLTK also makes up pointer moves of its
// own when a widget is hidden or a window gains the focus, in the middle of the show's work,
// and those wait for the next pump. A position that tells no move of the pointer (see
// StillPointer) does not reach the core at all.
#pragma once

#include <FL/Fl_Window.H>

#include <optional>

#include "platform/fltk/still_pointer.h"
#include "platform/fltk/x11/device_motion.h"
#include "platform/form_core.h"

namespace platform::fltk {

// Whether the toolkit is pumping events: counted, since a handler run by one pump may pump again.
class EventPump {
public:
    class Scope {
    public:
        explicit Scope(EventPump& pump) : pump_{pump} { ++pump_.depth_; }
        ~Scope() { --pump_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        EventPump& pump_;
    };

    [[nodiscard]] bool pumping() const { return depth_ > 0; }

private:
    int depth_ = 0;
};

class FormWindow final : public Fl_Window {
public:
    FormWindow(FormCore& core, const EventPump& pump, int w, int h);

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;
    // Hands the core the pointer move that came while no pump ran; called at each pump.
    void deliverHeldMove();
    // Whether a new place is a move only with the pointing device's own motion, or once the
    // compositor's time for placing a still pointer is over, for a window that a compositor
    // manages through XWayland (see StillPointer): asked before the window is shown, so that no
    // motion is missed.
    void followDeviceMoves(bool follow);
    // The compositor was asked, at that server time, to give the window the pointer.
    void pointerOffered(ServerTime at) { stillPointer_.pointerOffered(at); }

private:
    struct PointerMove {
        int x;
        int y;
        HeldButtons buttons;
        Modifiers modifiers;
    };

    [[nodiscard]] bool overVisibleControl() const;
    void pointerMoved(const PointerMove& move);
    void deviceMoved(const DeviceMotion::Motion& motion);

    FormCore& core_;
    const EventPump& pump_;
    std::optional<PointerMove> heldMove_;
    StillPointer stillPointer_;
    DeviceMotion deviceMotion_{[this](const DeviceMotion::Motion& motion) { deviceMoved(motion); }};
};

}  // namespace platform::fltk
