// A window manager that crashes takes the keyboard focus with it: our window loses its frame,
// the server puts it back on the root and maps it again, and the focus falls to no window, so
// no key would reach the show or the dialog any more and nobody else would give it back. The
// window that was last given the keyboard takes it again when it sees that happen. It never
// takes the keyboard from another window: a focus that some window holds is left alone.
//
// The show over the desk on X holds the focus instead of a grab: while one client holds the
// keyboard, no other can take it, and a screen locker that tries for a moment and gives up
// leaves the session open. What the server tells the window of another client's grab is its
// own: the focus leaving it, or the pointer leaving it, in the mode of a grab. Its keys and
// buttons go to that client from then on, a hot key's as much as a locker's.
#include "platform/fltk/x11/focus.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "platform/fltk/x11/display.h"

namespace platform::fltk {
namespace {

// The X window that was last given the keyboard; None before any.
Window holder = None;

Window keyboardFocus() {
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(fl_display, &focus, &revertTo);
    return focus;
}

bool keyboardHeldByNoWindow() { return keyboardFocus() == None; }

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

// One system handler for every kept focus: FLTK removes a handler by its function alone.
std::vector<KeptKeyboardFocus*>& keptFocuses() {
    static std::vector<KeptKeyboardFocus*> all;
    return all;
}

// Another client's grab, as the window it takes the input from hears of it: the server moves
// the focus, or the pointer, to the grabbing window in the mode of a grab.
bool grabbedByAnotherClient(const XEvent& x) {
    return (x.type == FocusOut && x.xfocus.mode == NotifyGrab) ||
           (x.type == LeaveNotify && x.xcrossing.mode == NotifyGrab);
}

// Another client put the focus elsewhere, not for a grab.
bool focusMovedAway(const XEvent& x, Window window) {
    return x.type == FocusOut && x.xfocus.mode == NotifyNormal && keyboardFocus() != window;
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

KeptKeyboardFocus::KeptKeyboardFocus(Fl_Window& window, std::function<void()> taken)
    : window_{fl_xid(&window)}, taken_{std::move(taken)} {
    static const bool watching = [] {
        Fl::add_system_handler(&KeptKeyboardFocus::watch, nullptr);
        return true;
    }();
    static_cast<void>(watching);
    keptFocuses().push_back(this);
    giveKeyboard(window_);
}

KeptKeyboardFocus::~KeptKeyboardFocus() { std::erase(keptFocuses(), this); }

// Sees every X event before FLTK does, and lets FLTK have it.
int KeptKeyboardFocus::watch(void* event, void* /*data*/) {
    const auto& x = *static_cast<const XEvent*>(event);
    // By index, and with the handler copied: what `taken` runs may end this or another watch.
    for (std::size_t i = 0; i < keptFocuses().size(); ++i) {
        const KeptKeyboardFocus& kept = *keptFocuses()[i];
        if (x.xany.window != kept.window_) continue;
        if (grabbedByAnotherClient(x)) {
            const std::function<void()> taken = kept.taken_;
            taken();
            return 0;
        }
        if (focusMovedAway(x, kept.window_) && viewable(fl_display, kept.window_)) giveKeyboard(kept.window_);
    }
    return 0;
}

}  // namespace platform::fltk
