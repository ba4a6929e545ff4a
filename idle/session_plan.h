// What a change of the setting does to this session's watcher, decided without the system, so
// that --enable, --disable and the settings window's OK agree and the tests need no desktop.
#pragma once

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace idle {

// The watcher that runs in this session: its process, and the delay it was started with when
// its command line tells it.
struct RunningWatcher {
    pid_t pid = -1;
    std::optional<std::chrono::milliseconds> after;
};

enum class SessionStep { keep, start, stop, restart };

// `wanted`: the delay the user chose, or nullopt for no watcher at all.
SessionStep sessionStep(std::optional<std::chrono::milliseconds> wanted, const std::optional<RunningWatcher>& running);

}  // namespace idle
