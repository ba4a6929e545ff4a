#include "idle/settings/choice.h"

#include <algorithm>
#include <charconv>

namespace idle::settings {
namespace {

using namespace std::chrono_literals;

// Between a number and its unit, so that a line never breaks "1" from "minute".
constexpr std::string_view unbroken = "\u00A0";

std::string counted(long long count, std::string_view unit) {
    std::string text = std::to_string(count) + std::string{unbroken} + std::string{unit};
    return count == 1 ? text : text + "s";
}

// "10 minutes", "1 minute 30 seconds": a delay given by hand in seconds reads as given, not
// rounded to the window's minutes.
std::string spoken(std::chrono::milliseconds delay) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(delay);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay - minutes);
    if (minutes.count() == 0) return counted(std::max<long long>(seconds.count(), 1), "second");
    if (seconds.count() == 0) return counted(minutes.count(), "minute");
    return counted(minutes.count(), "minute") + " " + counted(seconds.count(), "second");
}

}  // namespace

std::optional<std::chrono::milliseconds> Choice::wanted() const {
    if (!on) return std::nullopt;
    return std::chrono::minutes{minutes};
}

int minutesOf(std::chrono::milliseconds delay) {
    const auto minutes = static_cast<int>((delay + 30s) / 1min);
    return std::clamp(minutes, fewestMinutes, mostMinutes);
}

Choice initialChoice(const Setting& setting) {
    if (setting.atLogin) return {.on = true, .minutes = minutesOf(*setting.atLogin)};
    if (setting.running && setting.running->after) return {.on = false, .minutes = minutesOf(*setting.running->after)};
    if (setting.keptAtLogin) return {.on = false, .minutes = minutesOf(*setting.keptAtLogin)};
    return {};
}

Choice changedOver(const Choice& now, const Choice& shown, const Choice& chosen) {
    return {.on = chosen.on != shown.on ? chosen.on : now.on,
            .minutes = chosen.minutes != shown.minutes ? chosen.minutes : now.minutes};
}

std::optional<int> minutesIn(std::string_view text) {
    int minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (minutes < fewestMinutes || minutes > mostMinutes) return std::nullopt;
    return minutes;
}

int steppedMinutes(std::string_view text, int by) {
    long long typed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), typed);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return fewestMinutes;
    return static_cast<int>(std::clamp<long long>(typed + by, fewestMinutes, mostMinutes));
}

std::string refusal() {
    return "Type the minutes as a whole number from " + std::to_string(fewestMinutes) + " to " +
           std::to_string(mostMinutes) + ": nothing was changed.";
}

std::string statusLine(const Setting& setting) {
    const std::optional<RunningWatcher>& running = setting.running;
    if (running && !running->after) return "The show starts by itself in this session now.";
    if (running) {
        const std::string when = "The show starts after " + spoken(*running->after) + " without input";
        return setting.atLogin ? when + ", now and at every login." : when + " until you log out, not at login.";
    }
    if (setting.atLogin) {
        return "The show starts after " + spoken(*setting.atLogin) +
               " without input from your next login; not in this session now.";
    }
    return "The show does not start by itself.";
}

}  // namespace idle::settings
