#include "idle/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace idle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path entryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = config != nullptr && *config == '/' ? fs::path{config}
                          : home != nullptr                   ? fs::path{home} / ".config"
                                                              : fs::path{};
    return base.empty() ? base : base / "autostart" / "lumitrox-idle.desktop";
}

// A program path as an Exec key's argument: quoted, with the characters the rules name escaped.
std::string execArgument(const std::string& path) {
    if (path.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string formatDuration(std::chrono::milliseconds duration) {
    std::string text;
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(duration);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration - hours);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration - hours - minutes);
    const auto rest = duration - hours - minutes - seconds;
    if (hours.count() > 0) text += std::to_string(hours.count()) + "h";
    if (minutes.count() > 0) text += std::to_string(minutes.count()) + "m";
    if (seconds.count() > 0) text += std::to_string(seconds.count()) + "s";
    if (rest.count() > 0 || text.empty()) text += std::to_string(rest.count()) + "ms";
    return text;
}

AutostartResult enableAtLogin(std::chrono::milliseconds after) {
    const fs::path path = entryPath();
    if (path.empty()) return {false, "cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME is set"};
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {false, "cannot find this program's own path: " + error.message()};
    fs::create_directories(path.parent_path(), error);
    if (error) return {false, "cannot make " + path.parent_path().string() + ": " + error.message()};
    const fs::path written = path.string() + ".new";
    {
        std::ofstream entry{written, std::ios::trunc};
        entry << "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=Lumitrox idle watcher\n"
                 "Comment=Starts the Lumitrox screen saver after a time without input\n"
                 "Exec="
              << execArgument(self.string()) << " --after " << formatDuration(after)
              << "\n"
                 "NoDisplay=true\n"
                 "X-GNOME-Autostart-enabled=true\n";
        if (!entry.flush()) return {false, "cannot write " + written.string()};
    }
    // Renamed into place: a login never reads half an entry.
    fs::rename(written, path, error);
    if (error) return {false, "cannot write " + path.string() + ": " + error.message()};
    return {true, "lumitrox-idle starts at every login from now on, after " + formatDuration(after) +
                      " without input (" + path.string() + ")"};
}

AutostartResult disableAtLogin() {
    const fs::path path = entryPath();
    if (path.empty()) return {false, "cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME is set"};
    std::error_code error;
    const bool removed = fs::remove(path, error);
    if (error) return {false, "cannot remove " + path.string() + ": " + error.message()};
    return {true, removed ? "lumitrox-idle no longer starts at login (removed " + path.string() + ")"
                          : "lumitrox-idle was not set to start at login"};
}

}  // namespace idle
