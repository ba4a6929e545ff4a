#include "platform/fltk/x11/pointer_handover.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <thread>

#include "platform/fltk/x11/display.h"

namespace platform::fltk {
namespace {

using namespace std::chrono_literals;

constexpr auto askingTime = 500ms;  // from the first pump: KWin draws a new window well within it
constexpr auto askingGap = 100ms;

// A window of the desktop's type, one pixel, that KWin stacks below every other window and
// never activates (it takes no input, and its user time of 0 asks not to be activated at its
// map): KWin restacks at its map and at its end, and nothing of it is ever seen.
class StackingNudge {
public:
    StackingNudge() : window_{XCreateSimpleWindow(fl_display, DefaultRootWindow(fl_display), 0, 0, 1, 1, 0, 0, 0)} {
        XSelectInput(fl_display, window_, PropertyChangeMask);
        const long desktop = static_cast<long>(atom(fl_display, "_NET_WM_WINDOW_TYPE_DESKTOP"));
        XChangeProperty(fl_display, window_, atom(fl_display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
        const long neverActivate = 0;
        XChangeProperty(fl_display, window_, atom(fl_display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&neverActivate), 1);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(fl_display, window_, &hints);
        XMapWindow(fl_display, window_);
    }
    StackingNudge(const StackingNudge&) = delete;
    StackingNudge& operator=(const StackingNudge&) = delete;
    ~StackingNudge() {
        XDestroyWindow(fl_display, window_);
        XFlush(fl_display);
    }

    // KWin maps the window once it has managed, and so stacked, it; the server's time of the
    // first property set on it is the time of the asking.
    [[nodiscard]] std::optional<ServerTime> waitUntilStacked() const {
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < deadline) {
            XSync(fl_display, False);
            if (viewable(fl_display, window_)) break;
            std::this_thread::sleep_for(1ms);
        }
        std::optional<ServerTime> asked;
        XEvent event{};
        while (XCheckTypedWindowEvent(fl_display, window_, PropertyNotify, &event) != 0) {
            if (!asked) asked = static_cast<ServerTime>(event.xproperty.time);
        }
        return asked;
    }

private:
    Window window_;
};

}  // namespace

bool PointerHandover::needed() {
    static const bool kwin = windowManagerName(fl_display) == "KWin";
    return kwin;
}

std::optional<ServerTime> PointerHandover::atPump() {
    const auto now = std::chrono::steady_clock::now();
    if (!first_) {
        first_ = now;
    } else if (now - *first_ > askingTime || now - last_ < askingGap) {
        return std::nullopt;
    }
    last_ = now;
    const StackingNudge nudge;
    return nudge.waitUntilStacked();
}

}  // namespace platform::fltk
