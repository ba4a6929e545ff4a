// A name that one process holds at a time: a socket in the abstract namespace. Binding it is
// atomic, so of two processes started together exactly one gets it, and the kernel releases it
// when the process ends, however it ends. Nothing is written in the file system.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string_view>

namespace idle {

struct AbstractName {
    sockaddr_un address{};
    socklen_t size = 0;
};

AbstractName abstractName(std::string_view name);

// A listening socket that holds the name, or -1 when it cannot be had (another process holds it).
int holdName(const AbstractName& name);

// The process at the other end of a connected socket when it runs as this user; -1 otherwise.
pid_t peerOfThisUser(int connected);

// A connection to the process that holds the name, when that process runs as this user; -1
// otherwise: a name held by anyone else is none of ours. Connecting never blocks.
int connectToHolderOfThisUser(const AbstractName& name);

}  // namespace idle
