// The X display: opening it, what the program does when the server reports a fault, and the
// few requests that every X11 file here shares, so that each is written once: atoms, a window
// property's items, whether a window is viewable, a request to the window manager. And the one
// way the program warns on stderr.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fltk {

// Installs the handlers; called before the display is opened.
void handleXFaults();

// Opens the display named by DISPLAY and hands it to FLTK; throws, with a message that names
// the display, when there is none or it cannot be opened.
void openDisplay();

// The server and screen this connection reaches, as a name that a later server on the same
// display number does not share: a server that has gone may leave a client behind for a moment,
// and the next server started takes its number. For a local server, the process that listens
// on its socket and when that process started; for any other, the display's name.
[[nodiscard]] std::string serverPlace(Display* display);

// Writes one line on stderr: the program's name, a colon, then the parts one after another.
void warn(std::initializer_list<std::string_view> parts) noexcept;

// The atom of a name, asked of the server once and remembered.
[[nodiscard]] Atom atom(Display* display, const char* name);

// The 32-bit items of a window's property; empty when the property is missing, or of another
// type or format than asked for.
[[nodiscard]] std::vector<long> readProperty(Display* display, Window window, Atom property, Atom type);

// Whether the window is mapped and all its ancestors are, so that the server shows it; false
// for a window that is gone.
[[nodiscard]] bool viewable(Display* display, Window window);

// Whether the running window manager says it supports a feature of the window manager
// standards (an atom in the root's _NET_SUPPORTED).
[[nodiscard]] bool windowManagerSupports(Display* display, const char* feature);

// The running window manager's name, as it gives it on its _NET_SUPPORTING_WM_CHECK window
// ("KWin", "Mutter", ...); empty without one.
[[nodiscard]] std::string windowManagerName(Display* display);

// Adds events of a window to those this client already selects on it.
void selectMoreInput(Display* display, Window window, long events);

// Asks the window manager for a change to a window, by a client message of that type sent to
// the root window with its five items, the way the window manager standards have it.
void askWindowManager(Display* display, Window window, Atom message, const std::array<long, 5>& items);

}  // namespace platform::fltk
