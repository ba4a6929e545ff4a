// The desk on X: the monitors are RandR 1.5 monitors (or Xinerama screens), which FLTK lists
// with the primary first, and the root window holds them all. A window that covers the desk
// stands over the root's whole size and follows it when monitors come and go.
#pragma once

#include <functional>

class Fl_Window;

namespace platform::fltk {

struct RootSize {
    int width = 0;  // pixels
    int height = 0;
};

[[nodiscard]] RootSize rootSize();

// Whether the X server is a Wayland compositor's XWayland, where the compositor, not an X
// window manager, decides which window gets the pointer.
[[nodiscard]] bool onXWayland();

// Puts a shown window over the whole root, where FLTK would have kept a new window on one
// monitor.
void coverRoot(Fl_Window& window);

// Asks the window manager again, once the window is mapped, to make it full screen. The state
// FLTK sets before mapping is lost on a manager that starts watching the window's properties
// only after they were set (sway's XWayland manager, on a busy machine): it then writes its own
// state over them and tiles the window. Asking for what is already so changes nothing.
void askFullScreen(Fl_Window& window);

// Whether the window manager stretches a full-screen window over several monitors when asked
// (_NET_WM_FULLSCREEN_MONITORS): Mutter's and KWin's do, sway's XWayland manager does not.
[[nodiscard]] bool managerSpansMonitors();

// Asks a window manager that can to stretch a shown full-screen window over every monitor; it
// keeps the window on one otherwise. Mutter heeds only the request, not a property set before
// the map, so it is asked once the window is mapped, and again whenever the monitors change.
void askToSpanEveryMonitor(Fl_Window& window);

// Calls `changed` whenever the monitors have changed, FLTK's list of them read afresh. The
// server tells of RandR 1.5 monitors that come and go by configuring the root window again;
// the first call starts the watch, later ones only replace what is called.
void watchDesk(std::function<void()> changed);

}  // namespace platform::fltk
