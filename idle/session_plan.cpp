#include "idle/session_plan.h"

namespace idle {

// A watcher whose delay is unknown is restarted: only then is the chosen delay sure to hold.
SessionStep sessionStep(std::optional<std::chrono::milliseconds> wanted, const std::optional<RunningWatcher>& running) {
    if (!wanted) return running ? SessionStep::stop : SessionStep::keep;
    if (!running) return SessionStep::start;
    return running->after == wanted ? SessionStep::keep : SessionStep::restart;
}

}  // namespace idle
