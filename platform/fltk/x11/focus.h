// The keyboard for a window that must have it: the full-screen show, a modal dialog.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Gives the shown window the keyboard, and gives it back whenever the keyboard has fallen to
// no window at all while this window is shown.
void holdKeyboardFocus(Fl_Window& window);

}  // namespace platform::fltk
