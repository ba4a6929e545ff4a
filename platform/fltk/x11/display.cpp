// Another client's state reaches us as X protocol errors: a window named by a root property
// that is gone by the time we ask (a window manager that crashed or was ended leaves its
// _NET_SUPPORTING_WM_CHECK window id behind, and FLTK reads it), a window manager that dies or
// restarts while it holds our window, a property of an unexpected type, a host's window that
// never was. None of these is ours to fail on. Xlib's default handler would end the process on
// the first one; ours, the only one, drops the error, the call that asked returns its failure
// status, and the caller takes the window or property as absent. A request without an answer
// (a change of focus, of a property, of the events selected) has nothing to report: if its
// window is gone, there is nothing left to change.
//
// The loss of the connection itself ends the program: whatever it had on the server (its
// windows, its pointer, its suspension of the server's saver) went with the connection, so
// there is nothing left to restore, only to say so.
#include "platform/fltk/x11/display.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>

#include "resources/identity.h"

namespace platform::fltk {
namespace {

constexpr int connectionLostStatus = 1;

// Xlib calls this once a read or write on the connection has failed, and ends the process
// itself if it returns; it must not make X requests. _Exit skips static destructors, which
// could reach for the dead connection again.
[[noreturn]] int connectionLost(Display* display) {
    warn({"lost the connection to the X server of display \"", DisplayString(display), "\""});
    std::_Exit(connectionLostStatus);
}

int dropError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// When the process began, in clock ticks since the system started: the twentieth field after
// the parenthesised command name (which may hold spaces) of its stat line.
std::optional<std::string> processStart(pid_t pid) {
    std::ifstream stat{"/proc/" + std::to_string(pid) + "/stat"};
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields{line.substr(nameEnd + 1)};
    std::string field;
    for (int read = 0; read < 20; ++read) {
        if (!(fields >> field)) return std::nullopt;
    }
    return field;
}

}  // namespace

std::string serverPlace(Display* display) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool local =
        getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
    if (const auto started = local ? processStart(peer.pid) : std::nullopt) {
        return "server " + std::to_string(peer.pid) + "@" + *started + "." + std::to_string(DefaultScreen(display));
    }
    return DisplayString(display);
}

void handleXFaults() {
    XSetErrorHandler(dropError);
    XSetIOErrorHandler(connectionLost);
    // A write to a server that has gone would otherwise end the process with SIGPIPE, silently;
    // ignored, the write fails and Xlib reports the loss through connectionLost.
    std::signal(SIGPIPE, SIG_IGN);
}

void openDisplay() {
    const std::string name = XDisplayName(nullptr);
    if (name.empty()) throw std::runtime_error{"cannot open the X display: DISPLAY is not set"};
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) throw std::runtime_error{"cannot open the X display \"" + name + "\""};
    fl_open_display(display);
}

// Written with stdio, which allocates nothing here, and flushed for a caller that ends the
// process with _Exit next.
void warn(std::initializer_list<std::string_view> parts) noexcept {
    const std::string_view name = resources::programName;
    std::fwrite(name.data(), 1, name.size(), stderr);
    std::fputs(": ", stderr);
    for (const std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Atoms belong to the server, the same on every connection to it, and live as long as it does;
// the program talks to one server, so one table serves every connection.
Atom atom(Display* display, const char* name) {
    static std::map<std::string, Atom, std::less<>> interned;
    const auto known = interned.find(std::string_view{name});
    if (known != interned.end()) return known->second;
    const Atom value = XInternAtom(display, name, False);
    interned.emplace(name, value);
    return value;
}

namespace {

struct XFreeData {
    void operator()(unsigned char* data) const { XFree(data); }
};

// A property's items when it has this type and format, as Xlib hands them back; none otherwise.
struct PropertyItems {
    std::unique_ptr<unsigned char, XFreeData> data;
    unsigned long count = 0;
};

PropertyItems fetchProperty(Display* display, Window window, Atom property, Atom type, int format) {
    constexpr long mostItems = 1024;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, mostItems, False, type, &actualType,
                                          &actualFormat, &count, &remaining, &data);
    PropertyItems items{std::unique_ptr<unsigned char, XFreeData>{data}, 0};
    if (status == Success && data != nullptr && actualType == type && actualFormat == format) items.count = count;
    return items;
}

}  // namespace

std::vector<long> readProperty(Display* display, Window window, Atom property, Atom type) {
    const PropertyItems items = fetchProperty(display, window, property, type, 32);
    // Xlib hands format-32 items back as longs.
    const std::span values{reinterpret_cast<const long*>(items.data.get()), items.count};
    return {values.begin(), values.end()};
}

bool windowManagerSupports(Display* display, const char* feature) {
    const auto supported = readProperty(display, DefaultRootWindow(display), atom(display, "_NET_SUPPORTED"), XA_ATOM);
    return std::ranges::find(supported, static_cast<long>(atom(display, feature))) != supported.end();
}

std::string windowManagerName(Display* display) {
    const auto check =
        readProperty(display, DefaultRootWindow(display), atom(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    if (check.empty()) return {};
    const PropertyItems name = fetchProperty(display, static_cast<Window>(check.front()), atom(display, "_NET_WM_NAME"),
                                             atom(display, "UTF8_STRING"), 8);
    return {reinterpret_cast<const char*>(name.data.get()), name.count};
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void selectMoreInput(Display* display, Window window, long events) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | events);
}

void askWindowManager(Display* display, Window window, Atom message, const std::array<long, 5>& items) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = message;
    request.xclient.format = 32;
    std::ranges::copy(items, std::begin(request.xclient.data.l));
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
}

}  // namespace platform::fltk
