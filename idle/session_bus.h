// The one connection to the session bus, shared by the idle source, the ScreenSaver service
// and anything else that talks there; and the same for the system bus, where logind speaks.
#pragma once

#include <memory>
#include <string>

#include "idle/event_loop.h"

struct sd_bus;

namespace idle {

class SessionBus {
public:
    // nullptr without a session bus, with the reason in `missing`.
    static std::unique_ptr<SessionBus> open(std::string& missing);
    // The system bus, the same way.
    static std::unique_ptr<SessionBus> openSystem(std::string& missing);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    [[nodiscard]] sd_bus* get() const { return bus_; }
    // Its place in the loop; `lost` is called once the connection is gone.
    EventLoop::Watch watch(std::function<void()> lost);

private:
    explicit SessionBus(sd_bus* bus) : bus_{bus} {}
    // Reads, writes and dispatches what is there without waiting; false once the bus is gone.
    bool processAll();

    sd_bus* bus_;
};

}  // namespace idle
