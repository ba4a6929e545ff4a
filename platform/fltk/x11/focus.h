// The keyboard for a window that must have it: the full-screen show, a modal dialog.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Gives the shown window the keyboard, and gives it back whenever the keyboard has fallen to
// no window at all while this window is shown.
void holdKeyboardFocus(Fl_Window& window);

// Gives a shown override-redirect window the whole keyboard, whoever has the focus: no window
// manager gives such a window the focus, and XWayland's manager puts the focus back on the
// window it last activated, or on none. The server ends the grab when the window goes; where
// another program holds a grab already, the window takes the focus instead.
void grabKeyboard(Fl_Window& window);

}  // namespace platform::fltk
