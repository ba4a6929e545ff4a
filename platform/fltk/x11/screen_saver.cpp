#include "platform/fltk/x11/screen_saver.h"

#include <FL/x.H>
#include <X11/extensions/scrnsaver.h>

namespace platform::fltk {
namespace {

// XWayland and servers built without it have no saver of their own to suspend: there is nothing
// to do, and asking anyway would make Xlib print that the extension is missing.
bool serverHasSaver() {
    int event = 0;
    int error = 0;
    return XScreenSaverQueryExtension(fl_display, &event, &error) != False;
}

}  // namespace

void setServerSaverActive(bool active) {
    static const bool hasSaver = serverHasSaver();
    if (!hasSaver) return;
    XScreenSaverSuspend(fl_display, active ? False : True);
    XFlush(fl_display);
}

}  // namespace platform::fltk
