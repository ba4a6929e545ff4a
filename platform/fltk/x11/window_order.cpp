#include "platform/fltk/x11/window_order.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/fltk/x11/display.h"

namespace platform::fltk {
namespace {

// _NET_ACTIVE_WINDOW's source: a request made for the user, as a pager's is; an application's
// own request without a recent input time may be turned into a mere "demands attention".
constexpr long forTheUser = 2;

}  // namespace

void bringToFront(unsigned long window) {
    if (window == 0) return;
    XRaiseWindow(fl_display, window);
    askWindowManager(fl_display, window, atom(fl_display, "_NET_ACTIVE_WINDOW"), {forTheUser, CurrentTime, 0, 0, 0});
    XFlush(fl_display);
}

void bringToFront(Fl_Window& window) {
    window.show();  // maps it again where it was minimised, and raises it
    bringToFront(fl_xid(&window));
}

unsigned long windowOfProcess(pid_t pid) {
    const Window root = DefaultRootWindow(fl_display);
    const Atom processOf = atom(fl_display, "_NET_WM_PID");
    for (const long client : readProperty(fl_display, root, atom(fl_display, "_NET_CLIENT_LIST"), XA_WINDOW)) {
        const auto window = static_cast<Window>(client);
        const std::vector<long> process = readProperty(fl_display, window, processOf, XA_CARDINAL);
        if (!process.empty() && process.front() == pid) return window;
    }
    return 0;
}

void belongTo(unsigned long window, Fl_Window& owner) {
    if (window == 0 || !owner.shown()) return;
    XSetTransientForHint(fl_display, window, fl_xid(&owner));
    XFlush(fl_display);
}

}  // namespace platform::fltk
