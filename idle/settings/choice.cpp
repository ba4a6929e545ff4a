#include "idle/settings/choice.h"

#include <algorithm>

#include "idle/autostart.h"

namespace idle::settings {

using namespace std::chrono_literals;

std::optional<std::chrono::milliseconds> Choice::wanted() const {
    if (!on) return std::nullopt;
    return std::chrono::minutes{minutes};
}

int minutesOf(std::chrono::milliseconds delay) {
    const auto minutes = static_cast<int>((delay + 30s) / 1min);
    return std::clamp(minutes, fewestMinutes, mostMinutes);
}

Choice initialChoice(std::optional<std::chrono::milliseconds> atLogin, const std::optional<RunningWatcher>& running) {
    if (atLogin) return {.on = true, .minutes = minutesOf(*atLogin)};
    if (running && running->after) return {.on = false, .minutes = minutesOf(*running->after)};
    return {};
}

std::string sessionLine(const std::optional<RunningWatcher>& running) {
    if (!running) return "No watcher runs in this session now.";
    if (!running->after) return "A watcher runs in this session now.";
    const std::chrono::milliseconds after = *running->after;
    // A delay given by hand in seconds reads as given, not rounded to the window's minutes.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(after).count();
    const std::string delay = after % 1min != 0ms ? formatDuration(after)
                              : minutes == 1      ? "1 minute"
                                                  : std::to_string(minutes) + " minutes";
    return "A watcher runs in this session now: the show starts after " + delay + " without input.";
}

}  // namespace idle::settings
