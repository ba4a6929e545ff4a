// A screen saver that this X desktop starts at login and that must own org.freedesktop.ScreenSaver
// to run at all: light-locker, Xfce's locker in Debian, asks whether anyone owns the name and ends
// at once if so, without asking for it. The watcher leaves the name to it, whichever starts first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace idle {

// Whether the XDG autostart entry's text starts its program on a desktop whose names are
// `desktops` (XDG_CURRENT_DESKTOP, names split by colons); never without a desktop's name, since
// only a desktop's session manager reads the entries.
bool startsAtLogin(std::string_view entry, std::string_view desktops);

// The screen saver that this session starts at login ("light-locker"), from the user's and the
// system's autostart folders (XDG_CONFIG_HOME, XDG_CONFIG_DIRS) and XDG_CURRENT_DESKTOP; nullopt
// on a Wayland desktop, where it does not run, and where none is started.
std::optional<std::string> screenSaverAtLogin();

}  // namespace idle
