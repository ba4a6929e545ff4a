// The keyboard for a window that must have it: the full-screen show, a modal dialog.
#pragma once

#include <functional>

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

// The keyboard focus of a shown override-redirect window over the whole desk, for as long as
// this lives: the window takes it at once, and back whenever another client puts it elsewhere
// (a window manager that starts puts it on a window of its own). It grabs nothing, so another
// program can take the keyboard and the pointer whenever it wants: a screen locker at its first
// try, a window manager for a hot key or a button it binds. Keys and clicks then go to that
// program, not to the window, and `taken` is called.
class KeptKeyboardFocus {
public:
    KeptKeyboardFocus(Fl_Window& window, std::function<void()> taken);
    ~KeptKeyboardFocus();
    KeptKeyboardFocus(const KeptKeyboardFocus&) = delete;
    KeptKeyboardFocus& operator=(const KeptKeyboardFocus&) = delete;

private:
    static int watch(void* event, void* data);

    unsigned long window_;  // the X window
    std::function<void()> taken_;
};

}  // namespace platform::fltk
