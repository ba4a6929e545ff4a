#include "platform/fltk/x11/host_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cerrno>
#include <cstdlib>

#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/xlib.h"

namespace platform::fltk {
namespace {

constexpr const char* variable = "XSCREENSAVER_WINDOW";

// Hexadecimal with 0x, as xscreensaver writes it, or decimal; nothing may follow the number.
std::optional<unsigned long> parseWindowId(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long id = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || id == 0) return std::nullopt;
    return id;
}

// A window that is gone, or never was, fails the request; its error is dropped as every other.
std::optional<HostWindow> describeWindow(unsigned long id) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(fl_display, id, &attributes) == 0) return std::nullopt;
    return HostWindow{.id = id, .width = attributes.width, .height = attributes.height};
}

void ignore(const char* value, const char* why) {
    warn({variable, "=", value, " ", why, "; the show runs full screen"});
}

}  // namespace

std::optional<unsigned long> namedHostWindow() {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    return parseWindowId(value);
}

std::optional<HostWindow> hostWindowFromEnvironment() {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    const auto id = parseWindowId(value);
    if (!id) {
        ignore(value, "is not a window number");
        return std::nullopt;
    }
    auto host = describeWindow(*id);
    if (!host) ignore(value, "names no window");
    return host;
}

// Made inside the host's window from the start: shown first on the root, even for a moment, it
// would cover the host's window, and a host that watches its window's visibility (MATE's does)
// takes that for the user's return.
void showInHost(Fl_Window& window, const HostWindow& host) {
    window.border(0);
    window.resize(0, 0, host.width, host.height);
    showInside(window, host.id);
}

}  // namespace platform::fltk
