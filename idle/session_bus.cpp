#include "idle/session_bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>

namespace idle {

namespace {

template <typename Open>
sd_bus* openBus(Open open, const char* which, std::string& missing) {
    sd_bus* bus = nullptr;
    const int result = open(&bus);
    if (result < 0) missing = std::string{"no "} + which + " bus (" + std::strerror(-result) + ")";
    return result < 0 ? nullptr : bus;
}

}  // namespace

std::unique_ptr<SessionBus> SessionBus::open(std::string& missing) {
    sd_bus* bus = openBus(sd_bus_open_user, "session", missing);
    return bus != nullptr ? std::unique_ptr<SessionBus>{new SessionBus{bus}} : nullptr;
}

std::unique_ptr<SessionBus> SessionBus::openSystem(std::string& missing) {
    sd_bus* bus = openBus(sd_bus_open_system, "system", missing);
    return bus != nullptr ? std::unique_ptr<SessionBus>{new SessionBus{bus}} : nullptr;
}

SessionBus::~SessionBus() { sd_bus_flush_close_unref(bus_); }

bool SessionBus::processAll() {
    int result = 0;
    while ((result = sd_bus_process(bus_, nullptr)) > 0) {
    }
    return result >= 0;
}

EventLoop::Watch SessionBus::watch(std::function<void()> lost) {
    return EventLoop::Watch{
        .descriptor = [this] { return sd_bus_get_fd(bus_); },
        .prepare =
            [this, lost] {
                // Messages that a blocking call read ahead wait in the queue, not on the socket;
                // and whatever the handlers queued is written now, before the loop sleeps.
                if (!processAll() || sd_bus_flush(bus_) < 0) lost();
                const int events = sd_bus_get_events(bus_);
                return static_cast<short>(events < 0 ? POLLIN : events);
            },
        .dispatch =
            [this, lost](short /*revents*/) {
                if (!processAll()) lost();
            },
        .timeout =
            [this] {
                // A call's answer that is late: sd-bus times it out at this point.
                std::uint64_t due = 0;
                if (sd_bus_get_timeout(bus_, &due) < 0 || due == std::numeric_limits<std::uint64_t>::max()) return -1;
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t nowUs =
                    static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
                if (due <= nowUs) return 0;
                return static_cast<int>(std::min<std::uint64_t>((due - nowUs + 999) / 1000, 60 * 60 * 1000));
            },
    };
}

}  // namespace idle
