// Plain POSIX calls rather than the C++ streams and file-system library: they would bring
// their whole machinery into a program that otherwise keeps little resident.
#include "idle/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "idle/options.h"

namespace idle {
namespace {

using namespace std::chrono_literals;

std::string entryFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && *config == '/') return std::string{config} + "/autostart";
    if (home != nullptr && *home == '/') return std::string{home} + "/.config/autostart";
    return {};
}

std::string errorText() { return std::strerror(errno); }

// mkdir -p: each missing folder on the way, made for this user alone as XDG asks.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string entryPath() {
    const std::string folder = entryFolder();
    return folder.empty() ? folder : folder + "/lumitrox-idle.desktop";
}

// A few hundred bytes: anything past the first 64 KiB is no entry of ours.
std::string readSmallFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    std::array<char, 4096> buffer{};
    while (text.size() < 65536) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// The value of a key in the entry's lines, or nullopt without it.
std::optional<std::string_view> keyValue(std::string_view entry, std::string_view key) {
    for (std::size_t start = 0; start < entry.size();) {
        const std::size_t end = std::min(entry.find('\n', start), entry.size());
        const std::string_view line = entry.substr(start, end - start);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = write(fd, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        written += static_cast<std::size_t>(result);
    }
    return true;
}

// A string value of a desktop entry: a backslash, a new line, a tab and a carriage return are
// written as escapes.
std::string stringValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

}  // namespace

std::string execArgument(const std::string& path) {
    // The value is unescaped as a string first (\\ is one backslash, \n a new line), and then
    // split into arguments; a % always starts a field code, so a literal one is doubled.
    const bool plain = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos;
    std::string argument = plain ? "" : "\"";
    for (const char c : path) {
        switch (c) {
        case '%': argument += "%%"; break;
        case '\n': argument += "\\n"; break;
        case '\\': argument += "\\\\\\\\"; break;
        case '"':
        case '`':
        case '$': argument += std::string{"\\\\"} + c; break;
        default: argument += c;
        }
    }
    return plain ? argument : argument + "\"";
}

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

namespace {

// The entry, written whole and renamed into place: a login never reads half an entry. Turned
// off, it stays with its delay (Hidden, and GNOME's own key), so that turning the show on again
// finds the minutes it had.
AutostartResult writeEntry(std::chrono::milliseconds after, const std::string& watcher, bool on, std::string& path) {
    const std::string folder = entryFolder();
    if (folder.empty()) return {false, "cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME is set"};
    if (watcher.empty()) return {false, "cannot find the path of lumitrox-idle"};
    if (!makeFolders(folder)) return {false, "cannot make " + folder + ": " + errorText()};
    path = folder + "/lumitrox-idle.desktop";
    const std::string written = path + ".new";
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Lumitrox idle watcher\n"
        "Comment=Starts the Lumitrox screen saver after a time without input\n"
        "Exec=" +
        execArgument(watcher) + " --after " + formatDuration(after) +
        "\n"
        // Desktops skip the entry once the program is gone, as after its package is removed.
        "TryExec=" +
        stringValue(watcher) +
        "\n"
        "NoDisplay=true\n" +
        (on ? "X-GNOME-Autostart-enabled=true\n" : "Hidden=true\nX-GNOME-Autostart-enabled=false\n");
    const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {false, "cannot write " + written + ": " + errorText()};
    const bool complete = writeAll(fd, entry);
    if (close(fd) != 0 || !complete) {
        unlink(written.c_str());
        return {false, "cannot write " + written};
    }
    if (rename(written.c_str(), path.c_str()) != 0) return {false, "cannot write " + path + ": " + errorText()};
    return {true, {}};
}

}  // namespace

AutostartResult enableAtLogin(std::chrono::milliseconds after, const std::string& watcher) {
    std::string path;
    const AutostartResult result = writeEntry(after, watcher, true, path);
    if (!result.ok) return result;
    return {true, "lumitrox-idle starts at every login from now on, after " + formatDuration(after) +
                      " without input (" + path + ")"};
}

AutostartResult turnOffAtLogin(std::chrono::milliseconds kept, const std::string& watcher) {
    std::string path;
    const AutostartResult result = writeEntry(kept, watcher, false, path);
    if (!result.ok) return result;
    return {true, "lumitrox-idle no longer starts at login (turned off in " + path + ")"};
}

std::optional<std::chrono::milliseconds> delayInEntry(std::string_view entry) {
    if (keyValue(entry, "Hidden") == "true" || keyValue(entry, "X-GNOME-Autostart-enabled") == "false") {
        return std::nullopt;
    }
    return delayKeptInEntry(entry);
}

std::optional<std::chrono::milliseconds> delayKeptInEntry(std::string_view entry) {
    const auto exec = keyValue(entry, "Exec");
    if (!exec) return std::nullopt;
    // The program's path comes first and may hold spaces; the options follow it.
    constexpr std::string_view option = " --after ";
    const std::size_t at = exec->rfind(option);
    if (at == std::string_view::npos) return Options{}.after;
    const std::string_view rest = exec->substr(at + option.size());
    return parseDuration(rest.substr(0, rest.find(' ')));
}

std::optional<std::chrono::milliseconds> delayAtLogin() {
    const std::string path = entryPath();
    if (path.empty()) return std::nullopt;
    return delayInEntry(readSmallFile(path));
}

std::optional<std::chrono::milliseconds> delayKeptAtLogin() {
    const std::string path = entryPath();
    if (path.empty()) return std::nullopt;
    return delayKeptInEntry(readSmallFile(path));
}

AutostartResult disableAtLogin() {
    const std::string folder = entryFolder();
    if (folder.empty()) return {false, "cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME is set"};
    const std::string path = folder + "/lumitrox-idle.desktop";
    if (unlink(path.c_str()) == 0) return {true, "lumitrox-idle no longer starts at login (removed " + path + ")"};
    if (errno == ENOENT) return {true, "lumitrox-idle was not set to start at login"};
    return {false, "cannot remove " + path + ": " + errorText()};
}

std::optional<std::string_view> entryValue(std::string_view entry, std::string_view key) {
    return keyValue(entry, key);
}

std::string readEntry(const std::string& path) { return readSmallFile(path); }

}  // namespace idle
