#include "platform/fltk/instance_lock.h"

#include <FL/Fl.H>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "resources/identity.h"

namespace platform::fltk {
namespace {

// A socket in the abstract namespace, named for this user and place. Binding it is atomic,
// so of two instances started together exactly one gets it, and the kernel releases it when
// the process ends, however it ends. Nothing is created in the file system. Returns the bound
// socket, or -1 when the name is taken by an instance of this same user (anotherInstance)
// or cannot be had at all.
constexpr int anotherInstance = -2;

int bindInstanceSocket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, SOMAXCONN) == 0) return fd;
    close(fd);
    // Taken: it is our previous instance only if the holder runs as this same user; a name
    // held by anyone else does not stop us. The check never blocks. A holder whose queue is
    // full cannot show who it is, and does not count: ours empties its queue (thousands of
    // places) whenever it dispatches events, so a full one belongs to someone else.
    bool running = false;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe >= 0) {
        if (connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
            ucred peer{};
            socklen_t peerSize = sizeof peer;
            running = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid();
        }
        close(probe);
    }
    return running ? anotherInstance : -1;
}

// Later instances' checks wait in the socket's queue; they are dropped whenever the toolkit
// dispatches events.
void dropPendingChecks(int fd, void* /*data*/) {
    for (int check = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); check >= 0;
         check = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) {
        close(check);
    }
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (socket_ >= 0) {
        Fl::remove_fd(socket_);
        close(socket_);
    }
}

bool InstanceLock::anotherInstanceRuns(const std::string& place) {
    if (socket_ >= 0) return false;
    const std::string name = std::string{resources::programName} + "/" + std::to_string(getuid()) + "/" + place;
    const int result = bindInstanceSocket(name);
    if (result >= 0) {
        socket_ = result;
        Fl::add_fd(socket_, FL_READ, dropPendingChecks);
    }
    return result == anotherInstance;
}

}  // namespace platform::fltk
