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
    std::optional<std::chrono::milliseconds> atLogin;
    std::optional<RunningWatcher> running;
    bool on;
    int minutes;
};

class InitialChoice : public testing::TestWithParam<OpeningCase> {};

TEST_P(InitialChoice, ShowsWhatIsSetNow) {
    const Choice choice = idle::settings::initialChoice(GetParam().atLogin, GetParam().running);
    EXPECT_EQ(choice.on, GetParam().on);
    EXPECT_EQ(choice.minutes, GetParam().minutes);
}

const OpeningCase openingCases[] = {
    {"nothing set is off at ten minutes", std::nullopt, std::nullopt, false, 10},
    {"the login entry turns it on with its delay", 25min, std::nullopt, true, 25},
    {"the login entry's delay before the running watcher's", 25min, RunningWatcher{.pid = 7, .after = 5min}, true, 25},
    {"a watcher started by hand gives its delay but is not on at login", std::nullopt,
     RunningWatcher{.pid = 7, .after = 5min}, false, 5},
    {"a watcher whose delay is unknown gives none", std::nullopt, RunningWatcher{.pid = 7, .after = std::nullopt},
     false, 10},
};

INSTANTIATE_TEST_SUITE_P(Settings, InitialChoice, testing::ValuesIn(openingCases), testing_support::NamedByWhat{});

TEST(SettingsChoice, OkAsksForTheMinutesWhenOnAndForNoWatcherWhenOff) {
    EXPECT_EQ((Choice{.on = true, .minutes = 7}.wanted()), std::optional{std::chrono::milliseconds{7min}});
    EXPECT_EQ((Choice{.on = false, .minutes = 7}.wanted()), std::nullopt);
}

struct LineCase {
    const char* what;
    std::optional<RunningWatcher> running;
    const char* line;
};

class SessionLine : public testing::TestWithParam<LineCase> {};

TEST_P(SessionLine, SaysWhetherAWatcherRunsInThisSession) {
    EXPECT_EQ(idle::settings::sessionLine(GetParam().running), GetParam().line);
}

const LineCase lineCases[] = {
    {"none", std::nullopt, "No watcher runs in this session now."},
    {"one minute", RunningWatcher{.pid = 7, .after = 1min},
     "A watcher runs in this session now: the show starts after 1 minute without input."},
    {"minutes", RunningWatcher{.pid = 7, .after = 2h},
     "A watcher runs in this session now: the show starts after 120 minutes without input."},
    {"a delay given in seconds", RunningWatcher{.pid = 7, .after = 90s},
     "A watcher runs in this session now: the show starts after 1m30s without input."},
    {"an unknown delay", RunningWatcher{.pid = 7, .after = std::nullopt}, "A watcher runs in this session now."},
};

INSTANTIATE_TEST_SUITE_P(Sessions, SessionLine, testing::ValuesIn(lineCases), testing_support::NamedByWhat{});

}  // namespace
