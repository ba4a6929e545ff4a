// The name is held in the abstract namespace, for this user and the desktop the watcher watches
// (the Wayland display, else the X display, else the session bus).
#include "idle/session_lock.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "idle/abstract_name.h"

namespace idle {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string sessionName() {
    std::string desk;
    if (const std::string wayland = environment("WAYLAND_DISPLAY"); !wayland.empty()) {
        desk = "wayland:" + (wayland.starts_with('/') ? wayland : environment("XDG_RUNTIME_DIR") + "/" + wayland);
    } else if (const std::string x = environment("DISPLAY"); !x.empty()) {
        desk = "x11:" + x;
    } else {
        desk = "bus:" + environment("DBUS_SESSION_BUS_ADDRESS");
    }
    return "lumitrox-idle/" + std::to_string(getuid()) + "/" + desk;
}

}  // namespace

SessionLock::~SessionLock() {
    if (socket_ >= 0) close(socket_);
}

bool SessionLock::take() {
    if (socket_ >= 0) return true;
    // The kernel answers a later watcher's check (who holds the name) without our help; the
    // loop only empties the queue.
    socket_ = holdName(abstractName(sessionName()));
    return socket_ >= 0 || sessionWatcherPid() < 0;
}

pid_t sessionWatcherPid() {
    const int holder = connectToHolderOfThisUser(abstractName(sessionName()));
    if (holder < 0) return -1;
    const pid_t pid = peerOfThisUser(holder);
    close(holder);
    return pid;
}

EventLoop::Watch SessionLock::watch() {
    return EventLoop::Watch{
        .descriptor = [this] { return socket_; },
        .prepare = {},
        .dispatch =
            [this](short /*revents*/) {
                for (int check = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC); check >= 0;
                     check = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) {
                    close(check);
                }
            },
        .timeout = {},
    };
}

}  // namespace idle
