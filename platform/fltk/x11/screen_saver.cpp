#include "platform/fltk/x11/screen_saver.h"

#include <FL/x.H>
#include <X11/extensions/scrnsaver.h>

namespace platform::fltk {

void setServerSaverActive(bool active) {
    XScreenSaverSuspend(fl_display, active ? False : True);
    XFlush(fl_display);
}

}  // namespace platform::fltk
