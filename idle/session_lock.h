// One watcher per session: a name that only one process can hold at a time.
#pragma once

#include <sys/types.h>

#include "idle/event_loop.h"

namespace idle {

class SessionLock {
public:
    SessionLock() = default;
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // True when this process now holds the session's name; false when another watcher of this
    // user holds it. A name that cannot be had for another reason does not stop the watcher.
    bool take();
    // Its place in the loop: later watchers' checks wait in the socket's queue until dropped.
    EventLoop::Watch watch();

private:
    int socket_ = -1;
};

// The process of this user that holds this session's name (the watcher that runs here), or -1
// when none does. The kernel tells it, so a process of the same name elsewhere never counts.
pid_t sessionWatcherPid();

}  // namespace idle
