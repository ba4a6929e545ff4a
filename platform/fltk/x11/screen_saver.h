// The screen-saver-active flag on Linux: the X server's own screen saver.
#pragma once

namespace platform::fltk {

// Off suspends the server's saver for as long as this client is connected (the server lets
// it run again when the connection closes, however the program ends); on lets it run again.
// A server without a saver of its own (XWayland) has nothing to suspend: both do nothing there.
void setServerSaverActive(bool active);

}  // namespace platform::fltk
