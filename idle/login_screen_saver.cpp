#include "idle/login_screen_saver.h"

#include <cstdlib>
#include <vector>

#include "idle/autostart.h"

namespace idle {
namespace {

// The screen savers that end at once where another program owns org.freedesktop.ScreenSaver.
constexpr std::string_view screenSavers[] = {"light-locker"};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether a list of OnlyShowIn or NotShowIn ("XFCE;LXDE;") names one of the desktops.
bool names(std::string_view list, std::string_view desktops) {
    for (const std::string_view listed : split(list, ';')) {
        for (const std::string_view desktop : split(desktops, ':')) {
            if (listed == desktop) return true;
        }
    }
    return false;
}

// The autostart folders, the user's first: the first entry of a name found there is the one.
std::vector<std::string> autostartFolders() {
    std::vector<std::string> folders;
    if (const std::string config = environment("XDG_CONFIG_HOME"); config.starts_with('/')) {
        folders.push_back(config + "/autostart");
    } else if (const std::string home = environment("HOME"); home.starts_with('/')) {
        folders.push_back(home + "/.config/autostart");
    }
    std::string system = environment("XDG_CONFIG_DIRS");
    if (system.empty()) system = "/etc/xdg";
    for (const std::string_view folder : split(system, ':')) {
        if (folder.starts_with('/')) folders.push_back(std::string{folder} + "/autostart");
    }
    return folders;
}

}  // namespace

bool startsAtLogin(std::string_view entry, std::string_view desktops) {
    if (desktops.empty() || !entryValue(entry, "Exec")) return false;
    if (entryValue(entry, "Hidden") == "true" || entryValue(entry, "X-GNOME-Autostart-enabled") == "false")
        return false;
    if (const auto only = entryValue(entry, "OnlyShowIn"); only && !names(*only, desktops)) return false;
    const auto notIn = entryValue(entry, "NotShowIn");
    return !notIn || !names(*notIn, desktops);
}

std::optional<std::string> screenSaverAtLogin() {
    if (!environment("WAYLAND_DISPLAY").empty()) return std::nullopt;
    const std::string desktops = environment("XDG_CURRENT_DESKTOP");
    const std::vector<std::string> folders = autostartFolders();
    for (const std::string_view saver : screenSavers) {
        for (const std::string& folder : folders) {
            const std::string entry = readEntry(folder + "/" + std::string{saver} + ".desktop");
            if (entry.empty()) continue;
            if (startsAtLogin(entry, desktops)) return std::string{saver};
            break;
        }
    }
    return std::nullopt;
}

}  // namespace idle
