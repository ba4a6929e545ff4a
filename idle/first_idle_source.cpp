#include "idle/first_idle_source.h"

#include <functional>
#include <vector>

namespace idle {

std::unique_ptr<IdleSource> openIdleSource(sd_bus* bus, IdleEvents& events, std::string& missing) {
    const std::vector<std::function<std::unique_ptr<IdleSource>(std::string&)>> openers{
        [&](std::string& why) { return openWaylandIdle(events, why); },
        [&](std::string& why) { return openMutterIdle(bus, events, why); },
        [&](std::string& why) { return openXIdle(events, why); },
    };
    for (const auto& open : openers) {
        std::string why;
        if (auto source = open(why)) return source;
        missing += (missing.empty() ? "" : "; ") + why;
    }
    return nullptr;
}

}  // namespace idle
