#include "platform/fltk/x11/minimised_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <vector>

#include "platform/fltk/x11/display.h"

namespace platform::fltk {
namespace {

constexpr long iconicState = 3;  // WM_STATE, as the window manager sets it
constexpr long stateRemove = 0;  // _NET_WM_STATE requests
constexpr long stateAdd = 1;
constexpr long sourceApplication = 1;

bool minimised(Window window) {
    const Atom wmState = atom(fl_display, "WM_STATE");
    const std::vector<long> state = readProperty(fl_display, window, wmState, wmState);
    return !state.empty() && state.front() == iconicState;
}

// A mapped window's state is the window manager's to change: the window asks it by a message.
void askSkipTaskbar(Window window, long action) {
    const auto skipTaskbar = static_cast<long>(atom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR"));
    askWindowManager(fl_display, window, atom(fl_display, "_NET_WM_STATE"),
                     {action, skipTaskbar, 0, sourceApplication, 0});
}

}  // namespace

TaskbarWhileMinimised::TaskbarWhileMinimised(Fl_Window& window) : window_{window} {
    selectMoreInput(fl_display, fl_xid(&window_), PropertyChangeMask);
    Fl::add_system_handler(&TaskbarWhileMinimised::watch, this);
}

TaskbarWhileMinimised::~TaskbarWhileMinimised() { Fl::remove_system_handler(&TaskbarWhileMinimised::watch); }

// Sees every X event before FLTK does, and lets FLTK have it.
int TaskbarWhileMinimised::watch(void* event, void* data) {
    const auto& xevent = *static_cast<const XEvent*>(event);
    auto& self = *static_cast<TaskbarWhileMinimised*>(data);
    if (xevent.type == PropertyNotify && xevent.xproperty.window == fl_xid(&self.window_) &&
        xevent.xproperty.atom == atom(fl_display, "WM_STATE")) {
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
