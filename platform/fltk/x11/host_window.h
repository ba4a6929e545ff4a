// A host's window for the show: xscreensaver, and hosts that follow its convention, name a window
// in the environment variable XSCREENSAVER_WINDOW (full screen when it blanks, a small one in its
// settings' preview) and end the program with SIGTERM. The show then plays in a child window
// that covers the host's; input stays with the host.
#pragma once

#include <optional>

class Fl_Window;

namespace platform::fltk {

struct HostWindow {
    unsigned long id = 0;  // the X window
    int width = 0;         // pixels
    int height = 0;
};

// The window that XSCREENSAVER_WINDOW names, with its size. A value that is not a number or
// names no window is reported in one line on stderr; unset or empty, it is no host at all.
std::optional<HostWindow> hostWindowFromEnvironment();

// The window that XSCREENSAVER_WINDOW names, if it is a number, neither checked nor reported.
std::optional<unsigned long> namedHostWindow();

// Shows a window that has not been shown yet as a child of the host's window, as large as it,
// selecting no input, so that clicks, keys and moves go on to the host.
void showInHost(Fl_Window& window, const HostWindow& host);

}  // namespace platform::fltk
