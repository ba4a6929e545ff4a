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

// The process that holds the name, when it runs as this user; -1 otherwise: a name held by
// anyone else does not stop us. The check never blocks.
pid_t holderOfThisUser(const sockaddr_un& address, socklen_t size) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return -1;
    pid_t holder = -1;
    if (connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid()) {
            holder = peer.pid;
        }
    }
    close(probe);
    return holder;
}

struct SessionAddress {
    sockaddr_un address{};
    socklen_t size = 0;
};

SessionAddress sessionAddress() {
    const std::string name = sessionName();
    SessionAddress session;
    session.address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof session.address.sun_path - 1);
    std::memcpy(session.address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    session.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return session;
}

}  // namespace

SessionLock::~SessionLock() {
    if (socket_ >= 0) close(socket_);
}

bool SessionLock::take() {
    if (socket_ >= 0) return true;
    const auto [address, size] = sessionAddress();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    // The kernel answers a later watcher's check (who holds the name) without our help; the
    // loop only empties the queue.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0) {
        socket_ = fd;
        return true;
    }
    close(fd);
    return holderOfThisUser(address, size) < 0;
}

pid_t sessionWatcherPid() {
    const auto [address, size] = sessionAddress();
    return holderOfThisUser(address, size);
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
