// This session's watcher, seen and changed from outside it: found through the session's name
// (idle/session_lock.h), started as a process of its own that outlives its starter, and ended by
// its process descriptor, never by its name.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "idle/session_plan.h"

namespace idle {

std::optional<RunningWatcher> runningWatcher();

// What happened, in a line for the user; ok false when the session is not as asked.
struct SessionChange {
    bool ok;
    std::string message;
};

// Starts or stops this session's watcher (the program `watcher`), or changes the delay of the one
// that runs in place, so that it runs with `wanted`, or not at all for nullopt. A running watcher
// that cannot be asked is restarted. Returns once the new watcher holds the session's name, the
// running one has taken the delay, or the old one has ended.
SessionChange changeSession(std::optional<std::chrono::milliseconds> wanted, const std::string& watcher);

}  // namespace idle
