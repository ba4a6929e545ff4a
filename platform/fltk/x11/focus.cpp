// A window manager that crashes takes the keyboard focus with it: our window loses its frame,
// the server puts it back on the root and maps it again, and the focus falls to no window, so
// no key would reach the show or the dialog any more and nobody else would give it back. The
// window that was last given the keyboard takes it again when it sees that happen. It never
// takes the keyboard from another window: a focus that some window holds is left alone.
#include "platform/fltk/x11/focus.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "platform/fltk/x11/display.h"

namespace platform::fltk {
namespace {

// The X window that was last given the keyboard; None before any.
Window holder = None;

bool keyboardHeldByNoWindow() {
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(fl_display, &focus, &revertTo);
    return focus == None;
}

void giveKeyboard(Window window) { XSetInputFocus(fl_display, window, RevertToParent, CurrentTime); }

// Sees every X event before FLTK does and leaves it to FLTK. Losing the focus and being put
// back on the screen are what a window sees of its window manager's end.
int reclaimLostKeyboard(void* event, void* /*data*/) {
    const auto& x = *static_cast<const XEvent*>(event);
    const bool aboutHolder = holder != None && x.xany.window == holder;
    const bool focusMayBeLost = x.type == FocusOut || x.type == ReparentNotify || x.type == MapNotify;
    if (aboutHolder && focusMayBeLost && keyboardHeldByNoWindow() && viewable(fl_display, holder)) giveKeyboard(holder);
    return 0;
}

}  // namespace

void holdKeyboardFocus(Fl_Window& window) {
    static const bool watching = [] {
        Fl::add_system_handler(reclaimLostKeyboard, nullptr);
        return true;
    }();
    static_cast<void>(watching);
    holder = fl_xid(&window);
    giveKeyboard(holder);
}

void grabKeyboard(Fl_Window& window) {
    const int grabbed = XGrabKeyboard(fl_display, fl_xid(&window), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grabbed != GrabSuccess) holdKeyboardFocus(window);
}

}  // namespace platform::fltk
