// Turning the watcher on and off for this user: an XDG autostart entry, which desktops that
// follow the XDG autostart rules (GNOME, KDE Plasma, MATE, Xfce, and systemd's generator for
// them) start at every login.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace idle {

// Writes the entry (with the watcher's program and `after`); returns the line to tell the user,
// or an error line with ok false.
struct AutostartResult {
    bool ok;
    std::string message;
};
AutostartResult enableAtLogin(std::chrono::milliseconds after, const std::string& watcher);
AutostartResult disableAtLogin();
// Keeps the entry with the watcher's program and `kept`, turned off (Hidden), so that the delay
// is found again when it is turned back on.
AutostartResult turnOffAtLogin(std::chrono::milliseconds kept, const std::string& watcher);

// The delay that the entry now in place starts the watcher with; nullopt when there is no
// entry or it is turned off (Hidden, or GNOME's enabled key false).
std::optional<std::chrono::milliseconds> delayAtLogin();
// The same, read from an entry's text.
std::optional<std::chrono::milliseconds> delayInEntry(std::string_view entry);
// The delay the entry names, turned on or off; nullopt without an entry or a delay it can read.
std::optional<std::chrono::milliseconds> delayKeptAtLogin();
std::optional<std::chrono::milliseconds> delayKeptInEntry(std::string_view entry);

// A program's path as the Exec key of a desktop entry takes it: as it is when plain, else
// quoted, with the characters that the Desktop Entry rules reserve escaped.
std::string execArgument(const std::string& path);

// The value of a key in a desktop entry's text; nullopt without it.
std::optional<std::string_view> entryValue(std::string_view entry, std::string_view key);
// The text of a small file (a desktop entry); empty when it cannot be read.
std::string readEntry(const std::string& path);

// "10m", "1h30m", "1500ms": the shortest form that parseDuration reads back.
std::string formatDuration(std::chrono::milliseconds duration);

}  // namespace idle
