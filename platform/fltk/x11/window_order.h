// Which window stands in front: bringing one of ours forward when the user asks for it again,
// and keeping the window of a program we started (a dialog of ours in another process) above
// ours, as the window manager keeps a dialog above the window it belongs to.
#pragma once

#include <sys/types.h>

class Fl_Window;

namespace platform::fltk {

// Raises a shown window and asks the window manager to give it the focus: on the user's
// behalf, since only a launch or a click of the user's asks for it.
void bringToFront(Fl_Window& window);

// The top-level window that the process `pid` has shown (its _NET_WM_PID), among those the
// window manager lists; 0 while it has none.
[[nodiscard]] unsigned long windowOfProcess(pid_t pid);

// Marks `window` (another client's) as belonging to `owner`: the window manager keeps it above
// `owner`, and brings it to the front on request.
void belongTo(unsigned long window, Fl_Window& owner);
void bringToFront(unsigned long window);

}  // namespace platform::fltk
