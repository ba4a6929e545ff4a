#include "platform/fltk/x11_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <chrono>
#include <thread>

namespace platform::fltk {

void drawNow() {
    Fl::flush();
    XSync(fl_display, False);
}

// A window manager may take a moment to map a new window; drawing before that would be lost.
void waitUntilViewable(Fl_Window& window) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    XWindowAttributes attributes{};
    while (std::chrono::steady_clock::now() < deadline) {
        XSync(fl_display, False);
        if (XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

void takeKeyboardFocus(Fl_Window& window) {
    XSetInputFocus(fl_display, fl_xid(&window), RevertToParent, CurrentTime);
}

}  // namespace platform::fltk
