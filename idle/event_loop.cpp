#include "idle/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace idle {

int EventLoop::run() {
    std::vector<pollfd> polled(watches_.size());
    while (!status_) {
        // Every watch prepares before any descriptor is read: what one prepare dispatches (a
        // queued bus message that starts the show) can give another watch its descriptor.
        std::vector<short> events(watches_.size(), POLLIN);
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            if (watches_[i].prepare) events[i] = watches_[i].prepare();
        }
        if (status_) break;
        int timeout = -1;
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            const Watch& watch = watches_[i];
            polled[i] = pollfd{watch.descriptor(), events[i], 0};
            const int due = watch.timeout ? watch.timeout() : -1;
            if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
        }
        const int ready = poll(polled.data(), polled.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "lumitrox-idle: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        // A timeout came: each watch with one looks whether it is its own.
        for (std::size_t i = 0; i < watches_.size() && !status_; ++i) {
            if (polled[i].fd >= 0 && polled[i].revents != 0) {
                watches_[i].dispatch(polled[i].revents);
            } else if (ready == 0 && watches_[i].timeout && watches_[i].timeout() == 0) {
                watches_[i].dispatch(0);
            }
        }
    }
    return *status_;
}

}  // namespace idle
