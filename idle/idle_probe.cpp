#include "idle/idle_probe.h"

#include <memory>

#include "idle/first_idle_source.h"
#include "idle/session_bus.h"

namespace idle {
namespace {

// The source is only opened and dropped: no event is awaited.
class NoEvents final : public IdleEvents {
public:
    void idleNow() override {}
    void backNow() override {}
    void awayChanged(std::string_view /*reason*/, bool /*away*/) override {}
};

}  // namespace

std::string missingIdleSource() {
    std::string noBus;
    const std::unique_ptr<SessionBus> bus = SessionBus::open(noBus);
    NoEvents events;
    std::string missing;
    const std::unique_ptr<IdleSource> source = openIdleSource(bus ? bus->get() : nullptr, events, missing);
    return source ? std::string{} : missing;
}

}  // namespace idle
