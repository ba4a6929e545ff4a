// What the settings window opens with, and what its OK asks for.
#include "idle/settings/choice.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"

namespace {

using namespace std::chrono_literals;
using idle::RunningWatcher;
using idle::settings::Choice;

struct MinutesCase {
    const char* what;
    std::chrono::milliseconds delay;
    int minutes;
};

class MinutesOf : public testing::TestWithParam<MinutesCase> {};

TEST_P(MinutesOf, RoundsToTheNearestMinuteTheWindowOffers) {
    EXPECT_EQ(idle::settings::minutesOf(GetParam().delay), GetParam().minutes);
}

const MinutesCase minutesCases[] = {
    {"whole minutes", 25min, 25},
    {"half a minute more rounds up", 10min + 30s, 11},
    {"less than half a minute more rounds down", 10min + 29s, 10},
    {"seconds below a minute take the fewest", 2s, 1},
    {"the most the window offers", 2h, 120},
    {"above the most takes the most", 3h, 120},
};

INSTANTIATE_TEST_SUITE_P(Delays, MinutesOf, testing::ValuesIn(minutesCases), testing_support::NamedByWhat{});

struct OpeningCase {
    const char* what;
    idle::settings::Setting setting;
    bool on;
    int minutes;
};

class InitialChoice : public testing::TestWithParam<OpeningCase> {};

TEST_P(InitialChoice, ShowsWhatIsSetNow) {
    const Choice choice = idle::settings::initialChoice(GetParam().setting);
    EXPECT_EQ(choice.on, GetParam().on);
    EXPECT_EQ(choice.minutes, GetParam().minutes);
}

const OpeningCase openingCases[] = {
    {"nothing set is off at ten minutes", {}, false, 10},
    {"the login entry turns it on with its delay", {.atLogin = 25min, .keptAtLogin = 25min}, true, 25},
    {"the login entry's delay before the running watcher's",
     {.atLogin = 25min, .keptAtLogin = 25min, .running = RunningWatcher{.pid = 7, .after = 5min}},
     true,
     25},
    {"a watcher started by hand gives its delay but is not on at login",
     {.running = RunningWatcher{.pid = 7, .after = 5min}},
     false,
     5},
    {"a watcher whose delay is unknown gives none",
     {.running = RunningWatcher{.pid = 7, .after = std::nullopt}},
     false,
     10},
    {"turned off, the entry keeps its minutes", {.keptAtLogin = 40min}, false, 40},
    {"the running watcher's delay before the one kept while off",
     {.keptAtLogin = 40min, .running = RunningWatcher{.pid = 7, .after = 5min}},
     false,
     5},
};

INSTANTIATE_TEST_SUITE_P(Settings, InitialChoice, testing::ValuesIn(openingCases), testing_support::NamedByWhat{});

TEST(SettingsChoice, OkAsksForTheMinutesWhenOnAndForNoWatcherWhenOff) {
    EXPECT_EQ((Choice{.on = true, .minutes = 7}.wanted()), std::optional{std::chrono::milliseconds{7min}});
    EXPECT_EQ((Choice{.on = false, .minutes = 7}.wanted()), std::nullopt);
}

struct ChangeCase {
    const char* what;
    Choice now;
    Choice shown;
    Choice chosen;
    Choice set;
};

class ChangedOver : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedOver, OkSetsOnlyWhatTheUserChanged) {
    EXPECT_EQ(idle::settings::changedOver(GetParam().now, GetParam().shown, GetParam().chosen), GetParam().set);
}

const ChangeCase changeCases[] = {
    {"nothing changed keeps what is set now",
     {.on = true, .minutes = 25},
     {.on = false, .minutes = 10},
     {.on = false, .minutes = 10},
     {.on = true, .minutes = 25}},
    {"the switch changed, the minutes set elsewhere kept",
     {.on = false, .minutes = 25},
     {.on = false, .minutes = 10},
     {.on = true, .minutes = 10},
     {.on = true, .minutes = 25}},
    {"the minutes changed, turned on elsewhere stays on",
     {.on = true, .minutes = 25},
     {.on = false, .minutes = 10},
     {.on = false, .minutes = 13},
     {.on = true, .minutes = 13}},
    {"both changed",
     {.on = true, .minutes = 25},
     {.on = true, .minutes = 25},
     {.on = false, .minutes = 3},
     {.on = false, .minutes = 3}},
};

INSTANTIATE_TEST_SUITE_P(Changes, ChangedOver, testing::ValuesIn(changeCases), testing_support::NamedByWhat{});

struct TypedCase {
    const char* what;
    const char* text;
    std::optional<int> minutes;
};

class MinutesIn : public testing::TestWithParam<TypedCase> {};

TEST_P(MinutesIn, TakesWholeMinutesFromOneToTwoHoursAndNothingElse) {
    EXPECT_EQ(idle::settings::minutesIn(GetParam().text), GetParam().minutes);
}

const TypedCase typedCases[] = {
    {"empty", "", std::nullopt},
    {"zero", "0", std::nullopt},
    {"the fewest", "1", 1},
    {"two hours", "120", 120},
    {"one more than two hours", "121", std::nullopt},
    {"far too many", "999", std::nullopt},
    {"negative", "-5", std::nullopt},
    {"not a number", "5m", std::nullopt},
    {"a huge number", "99999999999999999999", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Typed, MinutesIn, testing::ValuesIn(typedCases), testing_support::NamedByWhat{});

struct StepCase {
    const char* what;
    const char* text;
    int by;
    int minutes;
};

class SteppedMinutes : public testing::TestWithParam<StepCase> {};

TEST_P(SteppedMinutes, StepsWithinWhatTheWindowTakesWithoutWrappingAround) {
    EXPECT_EQ(idle::settings::steppedMinutes(GetParam().text, GetParam().by), GetParam().minutes);
}

const StepCase stepCases[] = {
    {"up", "10", 1, 11},
    {"down", "10", -1, 9},
    {"up to two hours", "119", 1, 120},
    {"up from two hours stays", "120", 1, 120},
    {"down from one stays", "1", -1, 1},
    {"a page up near the top stops at two hours", "115", 10, 120},
    {"a page down near the bottom stops at one", "4", -10, 1},
    {"down from a number above the most", "999", -1, 120},
    {"up from zero", "0", 1, 1},
    {"from an empty field", "", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Steps, SteppedMinutes, testing::ValuesIn(stepCases), testing_support::NamedByWhat{});

struct LineCase {
    const char* what;
    idle::settings::Setting setting;
    const char* line;
};

class StatusLine : public testing::TestWithParam<LineCase> {};

TEST_P(StatusLine, SaysInPlainWordsWhetherAndWhenTheShowComes) {
    EXPECT_EQ(idle::settings::statusLine(GetParam().setting), GetParam().line);
}

const LineCase lineCases[] = {
    {"off", {}, "The show does not start by itself."},
    {"off, the minutes kept", {.keptAtLogin = 20min}, "The show does not start by itself."},
    {"on now and at login, one minute",
     {.atLogin = 1min, .running = RunningWatcher{.pid = 7, .after = 1min}},
     "The show starts after 1\u00A0minute without input, now and at every login."},
    {"on in this session only",
     {.running = RunningWatcher{.pid = 7, .after = 2h}},
     "The show starts after 120\u00A0minutes without input until you log out, not at login."},
    {"a delay given in seconds",
     {.running = RunningWatcher{.pid = 7, .after = 90s}},
     "The show starts after 1\u00A0minute 30\u00A0seconds without input until you log out, not at login."},
    {"under a minute",
     {.running = RunningWatcher{.pid = 7, .after = 45s}},
     "The show starts after 45\u00A0seconds without input until you log out, not at login."},
    {"on from the next login",
     {.atLogin = 10min, .keptAtLogin = 10min},
     "The show starts after 10\u00A0minutes without input from your next login; not in this session now."},
    {"an unknown delay",
     {.running = RunningWatcher{.pid = 7, .after = std::nullopt}},
     "The show starts by itself in this session now."},
};

INSTANTIATE_TEST_SUITE_P(Sessions, StatusLine, testing::ValuesIn(lineCases), testing_support::NamedByWhat{});

TEST(StatusLine, NeverSaysWatcher) {
    for (const LineCase& line : lineCases) {
        EXPECT_EQ(idle::settings::statusLine(line.setting).find("watcher"), std::string::npos) << line.what;
    }
    EXPECT_EQ(idle::settings::refusal().find("watcher"), std::string::npos);
}

}  // namespace
