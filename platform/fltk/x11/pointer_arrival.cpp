#include "platform/fltk/x11/pointer_arrival.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <vector>

#include "platform/fltk/still_pointer.h"
#include "platform/fltk/x11/desk.h"

namespace platform::fltk {
namespace {

// One system handler for every window's watch: FLTK removes a handler by its function alone.
std::vector<PointerArrival*>& watches() {
    static std::vector<PointerArrival*> all;
    return all;
}

}  // namespace

PointerArrival::PointerArrival(const Fl_Window& window, StillPointer& still) : window_{window}, still_{still} {
    static const bool watching = [] {
        Fl::add_system_handler(&PointerArrival::watch, nullptr);
        return true;
    }();
    static_cast<void>(watching);
    watches().push_back(this);
}

PointerArrival::~PointerArrival() { std::erase(watches(), this); }

// Sees every X event before FLTK does, and lets FLTK have it.
int PointerArrival::watch(void* event, void* /*data*/) {
    for (PointerArrival* arrival : watches()) arrival->seen(event);
    return 0;
}

void PointerArrival::seen(const void* event) {
    const auto& x = *static_cast<const XEvent*>(event);
    if (x.xany.window == None || x.xany.window != fl_xid(&window_)) return;
    // XWayland learns where the pointer is when the compositor gives one of its windows the
    // pointer: at once for a window the compositor manages, only at the pointer's next move for
    // an override-redirect one, whose Enter is then all there is to go by.
    if (x.type == MapNotify) still_.windowMapped(x.xmap.override_redirect != 0 || !onXWayland());
    if (x.type == MotionNotify) still_.serverPlacedPointer();
}

}  // namespace platform::fltk
