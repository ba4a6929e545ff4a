// The name is a socket in the abstract namespace, for this user and the desktop the watcher
// watches (the Wayland display, else the X display, else the session bus). Binding it is atomic,
// so of two watchers started together exactly one gets it, and the kernel releases it when the
// process ends, however it ends. Nothing is written in the file system.
#include "idle/session_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Whether the process that holds the name runs as this user: a name held by anyone else does
// not stop us. The check never blocks.
bool heldByThisUser(const sockaddr_un& address, socklen_t size) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    bool ours = false;
    if (connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid();
    }
    close(probe);
    return ours;
}

}  // namespace

SessionLock::~SessionLock() {
    if (socket_ >= 0) close(socket_);
}

bool SessionLock::take() {
    if (socket_ >= 0) return true;
    const std::string name = sessionName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    // The kernel answers a later watcher's check (who holds the name) without our help; the
    // loop only empties the queue.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0) {
        socket_ = fd;
        return true;
    }
    close(fd);
    return !heldByThisUser(address, size);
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
