// What the settings window shows when it opens and what its OK asks for, without any display.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "idle/session_plan.h"

namespace idle::settings {

inline constexpr int fewestMinutes = 1;
inline constexpr int mostMinutes = 120;
// Page Up and Page Down in the minutes field.
inline constexpr int minutesPage = 10;

// The switch and the minutes beside it.
struct Choice {
    bool on = false;
    int minutes = 10;
    // What OK asks for: the delay, or nullopt for no show at all.
    [[nodiscard]] std::optional<std::chrono::milliseconds> wanted() const;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// A delay in whole minutes within what the window offers, rounded to the nearest.
int minutesOf(std::chrono::milliseconds delay);

// What is set now, as the window reads it when it opens and whenever it is brought back.
struct Setting {
    // The login entry's delay when it starts the show at login.
    std::optional<std::chrono::milliseconds> atLogin;
    // The delay the login entry keeps while it is turned off.
    std::optional<std::chrono::milliseconds> keptAtLogin;
    std::optional<RunningWatcher> running;
};

// On only when the login entry starts the show; the minutes of the entry when on, else of what
// runs in this session, else those the entry keeps while off, else ten.
Choice initialChoice(const Setting& setting);

// What OK sets: what the user changed in the window (`chosen` against `shown`, what the window
// showed when it last read the setting), over what is set now. A part the user left alone is
// taken from `now`, so that a change made elsewhere in between is not undone.
Choice changedOver(const Choice& now, const Choice& shown, const Choice& chosen);

// The minutes typed in the field, or nullopt when they are not a whole number the window takes.
std::optional<int> minutesIn(std::string_view text);
// The minutes one step (`by` is +1, -1, or a page) from those typed, within what the window
// takes: from text that is no number, the fewest.
int steppedMinutes(std::string_view text, int by);
// The line that says what the field takes, when it holds something else.
std::string refusal();

// The line that says whether the show will come by itself, and when.
std::string statusLine(const Setting& setting);

}  // namespace idle::settings
