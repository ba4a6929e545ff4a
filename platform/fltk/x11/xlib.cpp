#include "platform/fltk/x11/xlib.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/fltk_internals.h"

namespace platform::fltk {
namespace {

using namespace std::chrono_literals;

// How long a window manager gets to answer a frame-extents request.
constexpr auto frameAnswerTimeout = 1s;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
namespace mwm {
constexpr long hintsFunctions = 1L << 0;
constexpr long hintsDecorations = 1L << 1;
constexpr long funcResize = 1L << 1;
constexpr long funcMove = 1L << 2;
constexpr long funcMinimize = 1L << 3;
constexpr long funcMaximize = 1L << 4;
constexpr long funcClose = 1L << 5;
constexpr long decorBorder = 1L << 1;
constexpr long decorResizeHandle = 1L << 2;
constexpr long decorTitle = 1L << 3;
constexpr long decorMenu = 1L << 4;
constexpr long decorMinimize = 1L << 5;
constexpr long decorMaximize = 1L << 6;
}  // namespace mwm

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_{display} { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        XFlush(display_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

std::array<long, 5> motifHints(const WindowDecorations& decorations) {
    long functions = mwm::funcMove;
    long decor = mwm::decorBorder | mwm::decorTitle;
    if (decorations.sizable) {
        functions |= mwm::funcResize;
        decor |= mwm::decorResizeHandle;
    }
    if (decorations.closeBox) {
        functions |= mwm::funcClose;
        decor |= mwm::decorMenu;
    }
    if (decorations.minimizeBox) {
        functions |= mwm::funcMinimize;
        decor |= mwm::decorMinimize;
    }
    if (decorations.maximizeBox && decorations.sizable) {
        functions |= mwm::funcMaximize;
        decor |= mwm::decorMaximize;
    }
    return {mwm::hintsFunctions | mwm::hintsDecorations, functions, decor, 0, 0};
}

void setAtoms(Display* display, Window window, const char* property, std::span<const Atom> values, int mode) {
    XChangeProperty(display, window, atom(display, property), XA_ATOM, 32, mode,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

// Everything a window manager reads when it takes a window on; the state is added to what
// FLTK may already have put there (a modal window's state).
void describe(Display* display, Window window, const WindowDecorations& decorations) {
    const std::array<long, 5> hints = motifHints(decorations);
    const Atom motif = atom(display, "_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()), static_cast<int>(hints.size()));
    const std::array type{
        atom(display, decorations.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL")};
    setAtoms(display, window, "_NET_WM_WINDOW_TYPE", type, PropModeReplace);
    if (!decorations.inTaskbar) {
        const std::array state{atom(display, "_NET_WM_STATE_SKIP_TASKBAR")};
        setAtoms(display, window, "_NET_WM_STATE", state, PropModeAppend);
    }
}

// The frame-extents property once the window manager has set it on the window. A value that
// no frame could have (negative, or wider than any screen) is a window manager's fault, and
// taken as no answer.
std::optional<FrameExtents> frameExtentsOf(Display* display, Window window) {
    const auto values = readProperty(display, window, atom(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (values.size() < 4) return std::nullopt;
    constexpr long widestFrame = 4096;
    const auto plausible = [](long value) { return value >= 0 && value <= widestFrame; };
    if (!std::all_of(values.begin(), values.begin() + 4, plausible)) return std::nullopt;
    return FrameExtents{.left = static_cast<int>(values[0]),
                        .right = static_cast<int>(values[1]),
                        .top = static_cast<int>(values[2]),
                        .bottom = static_cast<int>(values[3])};
}

// Waits, at most until the deadline, for the frame-extents property of the window to be set.
std::optional<FrameExtents> awaitFrameExtents(Display* display, Window window) {
    const Atom extents = atom(display, "_NET_FRAME_EXTENTS");
    const auto deadline = std::chrono::steady_clock::now() + frameAnswerTimeout;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == extents) {
                return frameExtentsOf(display, window);
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

void drawNow() {
    Fl::flush();
    XSync(fl_display, False);
}

// A window manager may take a moment to map a new window; drawing before that would be lost.
// FLTK itself holds back every drawing of a new window until its first expose event has been
// dispatched, which would leave the window blank until the show's first pump; once the server
// shows the window, drawing can go ahead, and the expose, when it comes, repaints the same.
void waitUntilViewable(Fl_Window& window) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        XSync(fl_display, False);
        if (viewable(fl_display, fl_xid(&window))) {
            drawBeforeFirstExpose(window);
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// FLTK would make the window on the root and map it there; made here, FLTK adopts it, and
// shows it as a window it already has: it only maps it.
void showInside(Fl_Window& window, unsigned long parent) {
    XSetWindowAttributes attributes{};
    attributes.colormap = fl_colormap;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window xid = XCreateWindow(fl_display, parent, window.x(), window.y(), static_cast<unsigned>(window.w()),
                                     static_cast<unsigned>(window.h()), 0, fl_visual->depth, InputOutput,
                                     fl_visual->visual, CWColormap | CWBorderPixel | CWEventMask, &attributes);
    adoptXWindow(window, xid);
    window.show();
    XSync(fl_display, False);
}

// The request is made for a stand-in window that carries the same description and size
// limits, on a connection of its own, so that none of its events reach FLTK.
FrameExtents frameExtentsFor(const WindowDecorations& decorations, int width, int height) {
    const DisplayConnection display{XOpenDisplay(DisplayString(fl_display))};
    if (!display || !windowManagerSupports(display.get(), "_NET_REQUEST_FRAME_EXTENTS")) return {};
    Display* const d = display.get();
    const Window root = DefaultRootWindow(d);
    const Window standIn =
        XCreateSimpleWindow(d, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XSelectInput(d, standIn, PropertyChangeMask);
    describe(d, standIn, decorations);
    if (!decorations.sizable) {
        XSizeHints limits{};
        limits.flags = PMinSize | PMaxSize;
        limits.min_width = limits.max_width = width;
        limits.min_height = limits.max_height = height;
        XSetWMNormalHints(d, standIn, &limits);
    }
    askWindowManager(d, standIn, atom(d, "_NET_REQUEST_FRAME_EXTENTS"), {});
    const FrameExtents frame = awaitFrameExtents(d, standIn).value_or(FrameExtents{});
    XDestroyWindow(d, standIn);
    XSync(d, False);
    return frame;
}

// FLTK creates and maps the window in one step; with the server grabbed, the window manager
// handles the map only after the description below is in place.
void showDecorated(Fl_Window& window, const WindowDecorations& decorations) {
    if (window.shown()) {
        window.show();
        return;
    }
    const ServerGrab grab{fl_display};
    window.show();
    describe(fl_display, fl_xid(&window), decorations);
}

}  // namespace platform::fltk
