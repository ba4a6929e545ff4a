#include "idle/abstract_name.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace idle {

AbstractName abstractName(std::string_view name) {
    AbstractName abstract;
    abstract.address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof abstract.address.sun_path - 1);
    std::memcpy(abstract.address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    abstract.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return abstract;
}

int holdName(const AbstractName& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&name.address), name.size) == 0 && listen(fd, 16) == 0) return fd;
    close(fd);
    return -1;
}

pid_t peerOfThisUser(int connected) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    return known && peer.uid == getuid() ? peer.pid : -1;
}

int connectToHolderOfThisUser(const AbstractName& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&name.address), name.size) == 0 && peerOfThisUser(fd) >= 0) {
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace idle
