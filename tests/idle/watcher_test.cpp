// The watcher's decisions on sequences of news, with the actions it asks for recorded.
#include "idle/watcher.h"

#include "idle/autostart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class RecordedActions final : public idle::WatcherActions {
public:
    explicit RecordedActions(bool showStarts) : showStarts_{showStarts} {}
    // "arm" for the first delay, "arm 30s" for another one.
    void arm(std::chrono::milliseconds after) override {
        done.emplace_back(after == 90s ? "arm" : "arm " + idle::formatDuration(after));
    }
    bool startShow() override {
        done.emplace_back(showStarts_ ? "show" : "show fails");
        showUp = showStarts_;
        return showStarts_;
    }
    void endShow() override {
        done.emplace_back("end show");
        showUp = false;
    }
    // Asking during a show of ours would take the show's own input for a locker's.
    bool inputTakenElsewhere() override {
        EXPECT_FALSE(showUp) << "asked whether another program holds the input while the show runs";
        return taken;
    }
    void report(std::string_view line) override { reports.emplace_back(line); }
    void showChanged(bool running) override { shown.push_back(running); }

    std::vector<std::string> done;
    std::vector<std::string> reports;
    // What the watcher told of its show's start (true) and end (false).
    std::vector<bool> shown;
    // Another program holds the keyboard or the pointer, as a locker does.
    bool taken = false;
    bool showUp = false;

private:
    const bool showStarts_;
};

struct Sequence {
    const char* behaviour;
    std::vector<std::string> news;
    std::vector<std::string> done;
    bool showStarts = true;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.behaviour; }

void tell(idle::Watcher& watcher, RecordedActions& actions, const std::string& news) {
    if (news == "taken" || news == "given back") {
        actions.taken = news == "taken";
    } else if (news == "show ended") {
        actions.showUp = false;
        watcher.showEnded();
    } else if (news == "start")
        watcher.start();
    else if (news == "idle")
        watcher.idleNow();
    else if (news == "back")
        watcher.backNow();
    else if (news == "hold")
        watcher.holdTaken();
    else if (news == "release")
        watcher.holdReleased();
    else if (news == "locked" || news == "unlocked")
        watcher.awayChanged("the session is locked", news == "locked");
    else if (news == "dark" || news == "lit")
        watcher.awayChanged("the screens are off", news == "dark");
    else if (news == "delay 30s")
        watcher.changeDelay(30s);
    else if (news == "activity")
        watcher.userActivity();
    else if (news == "activate")
        watcher.activate();
    else if (news == "deactivate")
        watcher.deactivate();
    else
        FAIL() << "no such news: " << news;
}

class WatcherDecides : public testing::TestWithParam<Sequence> {};

TEST_P(WatcherDecides, OnSequenceOfNews) {
    const Sequence& sequence = GetParam();
    RecordedActions actions{sequence.showStarts};
    idle::Watcher watcher{90s, actions};
    for (const std::string& news : sequence.news) tell(watcher, actions, news);
    EXPECT_EQ(actions.done, sequence.done) << sequence.behaviour;
}

const Sequence sequences[] = {
    {"the count starts at start", {"start"}, {"arm"}},
    {"the show starts when the seat is idle", {"start", "idle"}, {"arm", "show"}},
    {"the count starts again when the show ends", {"start", "idle", "show ended"}, {"arm", "show", "arm"}},
    {"never two shows at once", {"start", "idle", "back", "idle"}, {"arm", "show"}},
    {"input without a show changes nothing", {"start", "back"}, {"arm"}},
    {"a show that cannot start counts again", {"start", "idle"}, {"arm", "show fails", "arm"}, false},
    {"a second show after the first one ended",
     {"start", "idle", "show ended", "idle"},
     {"arm", "show", "arm", "show"}},
    {"a hold keeps the show off", {"start", "hold", "idle"}, {"arm"}},
    {"releasing the hold counts again", {"start", "hold", "idle", "release"}, {"arm", "arm"}},
    {"the show comes after the release's count", {"start", "hold", "idle", "release", "idle"}, {"arm", "arm", "show"}},
    {"a hold released before idle counts again too", {"start", "hold", "release", "idle"}, {"arm", "arm", "show"}},
    {"of two holds, one released still holds", {"start", "hold", "hold", "release", "idle"}, {"arm"}},
    {"both released counts again", {"start", "hold", "hold", "release", "release", "idle"}, {"arm", "arm", "show"}},
    {"a release without a hold changes nothing", {"start", "release", "hold", "idle"}, {"arm"}},
    {"a hold taken and released during the show counts again only at the show's end",
     {"start", "idle", "hold", "release", "show ended"},
     {"arm", "show", "arm"}},
    {"a hold taken during the show and released after its end counts again at the release",
     {"start", "idle", "hold", "show ended", "release", "idle"},
     {"arm", "show", "arm", "arm", "show"}},
    {"a hold taken during the show holds off the next one",
     {"start", "idle", "hold", "show ended", "idle"},
     {"arm", "show", "arm"}},
    {"an end without a show changes nothing", {"start", "show ended"}, {"arm"}},
    {"the lock ends the show", {"start", "idle", "locked"}, {"arm", "show", "end show"}},
    {"dark screens end the show", {"start", "idle", "dark"}, {"arm", "show", "end show"}},
    {"no show while locked", {"start", "locked", "idle", "idle"}, {"arm"}},
    {"locked before the start: no show until the unlock",
     {"locked", "start", "idle", "idle", "unlocked", "idle"},
     {"arm", "arm", "show"}},
    {"the count starts again at the unlock", {"start", "locked", "idle", "unlocked", "idle"}, {"arm", "arm", "show"}},
    {"a show ended by the lock is counted again only after it",
     {"start", "idle", "locked", "show ended", "unlocked", "idle"},
     {"arm", "show", "end show", "arm", "show"}},
    {"back only once the lock and the screens are both back",
     {"start", "idle", "locked", "dark", "unlocked", "idle", "lit", "idle"},
     {"arm", "show", "end show", "arm", "show"}},
    {"one reason told twice is undone once", {"start", "locked", "locked", "unlocked", "idle"}, {"arm", "arm", "show"}},
    {"an unlock without a lock changes nothing", {"start", "unlocked", "idle"}, {"arm", "show"}},
    {"a hold released while locked counts again only at the unlock",
     {"start", "hold", "locked", "release", "idle", "unlocked", "idle"},
     {"arm", "arm", "show"}},
    {"a show that ended before the lock is not ended again",
     {"start", "idle", "show ended", "locked"},
     {"arm", "show", "arm"}},
    {"a new delay counts again with it", {"start", "delay 30s", "idle"}, {"arm", "arm 30s", "show"}},
    {"a new delay keeps the holds", {"start", "hold", "delay 30s", "idle", "release"}, {"arm", "arm 30s", "arm 30s"}},
    {"a new delay during the show is taken at its end",
     {"start", "idle", "delay 30s", "show ended"},
     {"arm", "show", "arm 30s"}},
    {"a new delay while locked is taken at the unlock",
     {"start", "locked", "delay 30s", "unlocked"},
     {"arm", "arm 30s"}},
    {"activity ends the show and counts again", {"start", "idle", "activity"}, {"arm", "show", "end show", "arm"}},
    {"activity without a show counts again", {"start", "activity"}, {"arm", "arm"}},
    {"activity while locked changes nothing", {"start", "locked", "activity"}, {"arm"}},
    {"activation starts the show now", {"start", "activate"}, {"arm", "show"}},
    {"activation starts no second show", {"start", "idle", "activate"}, {"arm", "show"}},
    {"a hold refuses activation", {"start", "hold", "activate"}, {"arm"}},
    {"the lock refuses activation", {"start", "locked", "activate"}, {"arm"}},
    {"an activation that fails counts again", {"start", "activate"}, {"arm", "show fails", "arm"}, false},
    {"deactivation ends the show and counts again",
     {"start", "activate", "deactivate"},
     {"arm", "show", "end show", "arm"}},
    {"deactivation without a show changes nothing", {"start", "deactivate"}, {"arm"}},
    {"no show while another program holds the input, and the count starts again",
     {"start", "taken", "idle", "idle"},
     {"arm", "arm", "arm"}},
    {"the show comes in the first round after the input is given back",
     {"start", "taken", "idle", "given back", "idle"},
     {"arm", "arm", "show"}},
    {"input taken during the show is left to the show, and asked after it",
     {"start", "idle", "taken", "back", "idle", "show ended", "idle", "given back", "idle"},
     {"arm", "show", "arm", "arm", "show"}},
    {"a hold keeps the show off before the input is asked", {"start", "taken", "hold", "idle"}, {"arm"}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, WatcherDecides, testing::ValuesIn(sequences));

TEST(WatcherTellsOfItsShow, AtEachStartAndEndHoweverItEnded) {
    RecordedActions actions{true};
    idle::Watcher watcher{90s, actions};
    for (const char* news : {"start", "idle", "show ended", "activate", "locked", "unlocked", "idle", "activity",
                             "activate", "deactivate", "deactivate"}) {
        tell(watcher, actions, news);
    }
    EXPECT_EQ(actions.shown, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST(WatcherTellsOfItsShow, NeverForAShowThatDidNotStart) {
    RecordedActions actions{false};
    idle::Watcher watcher{90s, actions};
    for (const char* news : {"start", "idle", "activate", "deactivate"}) tell(watcher, actions, news);
    EXPECT_TRUE(actions.shown.empty());
}

TEST(WatcherKeepsItsDelay, AsChanged) {
    RecordedActions actions{true};
    idle::Watcher watcher{90s, actions};
    EXPECT_EQ(watcher.delay(), 90s);
    watcher.changeDelay(30s);
    EXPECT_EQ(watcher.delay(), 30s);
    EXPECT_EQ(actions.reports.back(), "idle: counting from now");
    EXPECT_EQ(actions.reports.at(actions.reports.size() - 2), "idle: the delay is now 30s");
}

TEST(WatcherReports, SaysWhatItDecided) {
    RecordedActions actions{true};
    idle::Watcher watcher{90s, actions};
    for (const char* news : {"start", "hold", "hold", "idle", "release", "release", "idle", "show ended"}) {
        tell(watcher, actions, news);
    }
    const std::vector<std::string> expected{"idle: counting from now",  "idle: held off by 2 inhibitors",
                                            "idle: no longer held off", "idle: counting from now",
                                            "idle: starting the show",  "idle: the show ended",
                                            "idle: counting from now"};
    EXPECT_EQ(actions.reports, expected);
}

TEST(WatcherReports, SaysWhyNoShowStartsUnderInputTakenElsewhere) {
    RecordedActions actions{true};
    idle::Watcher watcher{90s, actions};
    for (const char* news : {"start", "taken", "idle"}) tell(watcher, actions, news);
    const std::vector<std::string> expected{"idle: counting from now",
                                            "idle: another program holds the keyboard or the pointer: no show",
                                            "idle: counting from now"};
    EXPECT_EQ(actions.reports, expected);
}

}  // namespace
