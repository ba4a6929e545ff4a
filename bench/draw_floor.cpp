#include "bench/draw_floor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <stdexcept>

namespace bench {

std::vector<double> xlibFillTimes(int count) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error{"cannot open the display"};
    const int screen = DefaultScreen(display);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));

    // A borderless window over the whole screen, as the saver's, without a window manager's say.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(display, window);
    for (XEvent event{}; event.type != MapNotify;) XNextEvent(display, &event);
    GC gc = XCreateGC(display, window, 0, nullptr);

    std::vector<double> times;
    const unsigned long colours[2] = {0xFF0000UL, 0x0000FFUL};  // red and blue on a 24-bit visual
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        XSetForeground(display, gc, colours[i % 2]);
        XFillRectangle(display, window, gc, 0, 0, width, height);
        XSync(display, False);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return times;
}

}  // namespace bench
