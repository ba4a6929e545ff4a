#include "platform/fltk/x11/minimised_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

namespace platform::fltk {
namespace {

constexpr long iconicState = 3;  // WM_STATE, as the window manager sets it
constexpr long stateRemove = 0;  // _NET_WM_STATE requests
constexpr long stateAdd = 1;
constexpr long sourceApplication = 1;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

bool minimised(Window window) {
    const Atom wmState = atom("WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(fl_display, window, wmState, 0, 2, False, wmState, &type, &format, &count,
                                          &remaining, &data);
    bool iconic = false;
    if (status == Success && data != nullptr && format == 32 && count > 0) {
        iconic = *reinterpret_cast<const long*>(data) == iconicState;  // Xlib hands format-32 items as longs
    }
    if (data != nullptr) XFree(data);
    return iconic;
}

// A mapped window's state is the window manager's to change: the window asks it by a message.
void askSkipTaskbar(Window window, long action) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atom("_NET_WM_STATE");
    request.xclient.format = 32;
    request.xclient.data.l[0] = action;
    request.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    request.xclient.data.l[3] = sourceApplication;
    XSendEvent(fl_display, DefaultRootWindow(fl_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(fl_display);
}

}  // namespace

TaskbarWhileMinimised::TaskbarWhileMinimised(Fl_Window& window) : window_{window} {
    XWindowAttributes attributes{};
    XGetWindowAttributes(fl_display, fl_xid(&window_), &attributes);
    XSelectInput(fl_display, fl_xid(&window_), attributes.your_event_mask | PropertyChangeMask);
    Fl::add_system_handler(&TaskbarWhileMinimised::watch, this);
}

TaskbarWhileMinimised::~TaskbarWhileMinimised() { Fl::remove_system_handler(&TaskbarWhileMinimised::watch); }

// Sees every X event before FLTK does, and lets FLTK have it.
int TaskbarWhileMinimised::watch(void* event, void* data) {
    const auto& xevent = *static_cast<const XEvent*>(event);
    auto& self = *static_cast<TaskbarWhileMinimised*>(data);
    if (xevent.type == PropertyNotify && xevent.xproperty.window == fl_xid(&self.window_) &&
        xevent.xproperty.atom == atom("WM_STATE")) {
        self.stateChanged();
    }
    return 0;
}

void TaskbarWhileMinimised::stateChanged() {
    const Window window = fl_xid(&window_);
    const bool iconic = minimised(window);
    if (iconic != listed_) {
        askSkipTaskbar(window, iconic ? stateRemove : stateAdd);
        listed_ = iconic;
    }
}

}  // namespace platform::fltk
