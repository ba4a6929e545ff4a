#include "platform/fltk/form_input.h"

#include <FL/Fl.H>

namespace platform::fltk {
namespace {

Modifiers heldModifiers() {
    const int state = Fl::event_state();
    return {.shift = (state & FL_SHIFT) != 0, .control = (state & FL_CTRL) != 0, .alt = (state & FL_ALT) != 0};
}

HeldButtons heldButtons() {
    const int state = Fl::event_state();
    return {.left = (state & FL_BUTTON1) != 0, .right = (state & FL_BUTTON3) != 0, .middle = (state & FL_BUTTON2) != 0};
}

std::optional<MouseButton> eventButton() {
    switch (Fl::event_button()) {
    case FL_LEFT_MOUSE: return MouseButton::left;
    case FL_MIDDLE_MOUSE: return MouseButton::middle;
    case FL_RIGHT_MOUSE: return MouseButton::right;
    default: return std::nullopt;
    }
}

// Windows-style key codes: letters upper-case, the few named keys by their usual numbers.
Integer keyCode() {
    const int key = Fl::event_key();
    if (key >= 'a' && key <= 'z') return static_cast<Integer>(key - 'a' + 'A');
    switch (key) {
    case FL_BackSpace: return 8;
    case FL_Tab: return 9;
    case FL_Enter: return 13;
    case FL_Escape: return 27;
    default: return static_cast<Integer>(key & 0x7FFF);
    }
}

// Where the event puts the pointer. FLTK's own made-up moves keep the last root position and
// count the window's place as FLTK last heard it.
PointerReport eventReport() {
    return {.inWindow = {Fl::event_x(), Fl::event_y()}, .onRoot = {Fl::event_x_root(), Fl::event_y_root()}};
}

}  // namespace

// Every form stands where its design or its code puts it, never where a window manager would
// choose.
FormWindow::FormWindow(FormCore& core, const EventPump& pump, int w, int h)
    : Fl_Window{w, h}, core_{core}, pump_{pump} {
    force_position(1);
}

int FormWindow::handle(int event) {
    switch (event) {
    case FL_PUSH:
        if (overVisibleControl()) {
            Fl_Window::handle(event);
            return 1;
        }
        if (const auto button = eventButton()) core_.buttonPressed(*button);
        return 1;
    case FL_RELEASE:
        if (const auto button = eventButton()) core_.buttonReleased(*button);
        return 1;
    // The pointer's entry tells where it is, as a move does: through XWayland under KWin it is
    // all that a window mapped under a still pointer hears of it.
    case FL_ENTER:
    case FL_MOVE:
    case FL_DRAG:
        Fl_Window::handle(event);
        if (!overVisibleControl() && stillPointer_.isNews(eventReport(), latestEventTime())) {
            if (const auto& began = stillPointer_.moveBegan()) {
                pointerMoved({began->inWindow.x, began->inWindow.y, heldButtons(), heldModifiers()});
            }
            pointerMoved({Fl::event_x(), Fl::event_y(), heldButtons(), heldModifiers()});
        }
        return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        if (Fl_Window::handle(event) != 0) return 1;
        return core_.keyPressed(keyCode(), heldModifiers()) ? 1 : 0;
    default: return Fl_Window::handle(event);
    }
}

// For FLTK's own placing of the window and for the window system's word of its place and size.
void FormWindow::resize(int x, int y, int w, int h) {
    const bool changed = x != this->x() || y != this->y() || w != this->w() || h != this->h();
    Fl_Window::resize(x, y, w, h);
    if (changed) stillPointer_.windowChanged();
}

void FormWindow::followDeviceMoves(bool follow) {
    stillPointer_.followDeviceMoves(follow);
    if (follow) deviceMotion_.follow();
}

void FormWindow::deviceMoved(const DeviceMotion::Motion& motion) {
    if (const auto report =
            motion.to ? stillPointer_.deviceMovedTo(*motion.to) : stillPointer_.deviceMoved(motion.by)) {
        pointerMoved({report->inWindow.x, report->inWindow.y, heldButtons(), heldModifiers()});
    }
}

// Only the latest held move matters: the pointer stands there now.
void FormWindow::pointerMoved(const PointerMove& move) {
    if (!pump_.pumping()) {
        heldMove_ = move;
        return;
    }
    heldMove_.reset();
    core_.pointerMoved(move.x, move.y, move.buttons, move.modifiers);
}

void FormWindow::deliverHeldMove() {
    if (!heldMove_) return;
    const PointerMove move = *heldMove_;
    heldMove_.reset();
    core_.pointerMoved(move.x, move.y, move.buttons, move.modifiers);
}

bool FormWindow::overVisibleControl() const {
    for (int i = 0; i < children(); ++i) {
        const Fl_Widget& widget = *child(i);
        if (widget.visible() && Fl::event_inside(&widget) != 0) return true;
    }
    return false;
}

}  // namespace platform::fltk
