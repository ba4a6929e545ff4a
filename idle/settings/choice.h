// What the settings window shows when it opens and what its OK asks for, without any display.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "idle/session_plan.h"

namespace idle::settings {

inline constexpr int fewestMinutes = 1;
inline constexpr int mostMinutes = 120;

// The switch and the minutes beside it.
struct Choice {
    bool on = false;
    int minutes = 10;
    // What OK asks for: the delay, or nullopt for no watcher.
    [[nodiscard]] std::optional<std::chrono::milliseconds> wanted() const;
};

// A delay in whole minutes within what the window offers, rounded to the nearest.
int minutesOf(std::chrono::milliseconds delay);

// The entry's delay when it starts the watcher at login, else the running watcher's, else ten
// minutes; on only when the entry is there.
Choice initialChoice(std::optional<std::chrono::milliseconds> atLogin, const std::optional<RunningWatcher>& running);

// The line that says whether a watcher runs in this session.
std::string sessionLine(const std::optional<RunningWatcher>& running);

}  // namespace idle::settings
