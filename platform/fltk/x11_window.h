// The few things FLTK leaves to Xlib. Kept apart because X's headers define macros (None,
// True, False) that collide with ordinary names elsewhere.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Sends pending drawing to the X server and waits until it has been done.
void drawNow();
// Waits, a bounded time, until the server shows a window that was just mapped.
void waitUntilViewable(Fl_Window& window);
void takeKeyboardFocus(Fl_Window& window);

}  // namespace platform::fltk
