// The show, step by step, against the recording toolkit: each pass of SubWait is counted,
// and the trace shows the waits between the operations as "wait N passes".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "saver/frm_ssaver.h"
#include "tests/support/case_names.h"
#include "tests/support/counting_pass.h"
#include "platform/recording/recording_toolkit.h"

namespace {

using platform::recording::number;
using platform::recording::RecordingToolkit;
using testing::ElementsAreArray;
using Trace = std::vector<std::string>;

const std::string pose = "wait 251001 passes";
const std::string hold = "wait 361201 passes";
const std::string flash = "wait 121 passes";
const std::string onePass = "wait 1 passes";

void append(Trace& trace, const Trace& more) { trace.insert(trace.end(), more.begin(), more.end()); }

Trace placement(double left, double top) {
    return {"Screen.Width",  "Rnd", "anipicbox.Left = " + number(left),
            "Screen.Height", "Rnd", "anipicbox.Top = " + number(top)};
}

// An idle turn; after a stop its waits last one pass each.
Trace idleTurn(const std::string& wait) {
    return {"anipicbox.Picture = picform(1)", wait, "anipicbox.Picture = picform(2)", wait, "DoEvents"};
}

Trace flashTurn(const std::string& wait) {
    return {"frmSsaver.BackColor = 255",
            "anipicbox.Picture = picform(0)",
            "anipicbox.Visible = -1",
            wait,
            "anipicbox.Visible = 0",
            "frmSsaver.BackColor = 16711680",
            "anipicbox.Picture = picform(3)",
            "anipicbox.Visible = -1",
            wait,
            "anipicbox.Visible = 0"};
}

const Trace opening{"frmSsaver.Show 0", "frmSsaver.BackColor = 0", "ShowCursor(0)"};
const Trace restOnBlack{"frmSsaver.BackColor = 0", "anipicbox.Visible = -1", "DoEvents"};
const Trace ending{"ShowCursor(-1)", "tmrExitNotify.Enabled = -1"};
const Trace exitTimer{"Unload frmSsaver", "frmSsaver_Unload", "SystemParametersInfoA(17, 1, 0, 0)", "End"};

class ShowTest : public testing::Test {
protected:
    ShowTest() {
        testing_support::resetPassCount();
        toolkit.passCounter = testing_support::passCount;
        toolkit.setCommand("/S");
        // 1024 x 768 pixels: 15360 x 11520 twips.
        toolkit.randoms = {0.5, 0.25, 0.75, 0.125};
    }

    void stopAtPump(int pump) {
        toolkit.atPump[pump] = [this] { toolkit.form("frmSsaver").click(); };
    }

    // The trace of the show alone: from the window being shown to the end of the program.
    Trace run() {
        saver::FrmSsaver frmSsaver{toolkit.machine()};
        frmSsaver.form().load();
        toolkit.runLoop();
        const auto start = std::ranges::find(toolkit.trace, "frmSsaver.Show 0");
        return {start, toolkit.trace.end()};
    }

    RecordingToolkit toolkit;
};

TEST_F(ShowTest, AWholeCycleThenTheStartOfTheNextAtANewPlace) {
    const int firstPumpOfSecondCycle = 6 + 50 + 1 + 1;
    stopAtPump(firstPumpOfSecondCycle);

    Trace expected = opening;
    append(expected, placement(7680 - 299, 2880 - 249));
    for (int turn = 0; turn < 6; ++turn) append(expected, idleTurn(pose));
    append(expected, {hold, "anipicbox.Visible = 0"});
    for (int turn = 0; turn < 50; ++turn) {
        expected.push_back("DoEvents");
        append(expected, flashTurn(flash));
    }
    append(expected, restOnBlack);
    append(expected, placement(11520 - 299, 1440 - 249));
    append(expected, idleTurn(pose));
    expected.push_back("event frmSsaver_Click");
    for (int turn = 1; turn < 6; ++turn) append(expected, idleTurn(onePass));
    append(expected, {onePass, "anipicbox.Visible = 0"});
    append(expected, restOnBlack);
    append(expected, ending);
    append(expected, exitTimer);

    EXPECT_THAT(run(), ElementsAreArray(expected));
}

TEST_F(ShowTest, AStopAtTheEndOfACycleEndsTheShowWithoutANewPlacement) {
    stopAtPump(6 + 50 + 1);
    const Trace trace = run();

    EXPECT_EQ(std::ranges::count(trace, "Rnd"), 2);
    Trace tail = restOnBlack;
    tail.push_back("event frmSsaver_Click");
    append(tail, ending);
    append(tail, exitTimer);
    EXPECT_THAT(Trace(trace.end() - static_cast<std::ptrdiff_t>(tail.size()), trace.end()), ElementsAreArray(tail));
    EXPECT_EQ(testing_support::passCount(), 12 * 251001 + 361201 + 100 * 121) << "one whole cycle";
    EXPECT_EQ(testing_support::passCount(), 3385313);
}

TEST_F(ShowTest, AStopAtAnIdlePumpFinishesTheIdleTurnsWithoutWaitingAndSkipsTheFlashes) {
    stopAtPump(2);

    Trace expected = opening;
    append(expected, placement(7680 - 299, 2880 - 249));
    append(expected, idleTurn(pose));
    append(expected, idleTurn(pose));
    expected.push_back("event frmSsaver_Click");
    for (int turn = 2; turn < 6; ++turn) append(expected, idleTurn(onePass));
    append(expected, {onePass, "anipicbox.Visible = 0"});
    append(expected, restOnBlack);
    append(expected, ending);
    append(expected, exitTimer);

    EXPECT_THAT(run(), ElementsAreArray(expected));
}

TEST_F(ShowTest, AStopAtAFlashPumpLetsThatTurnFinishRedThenBlue) {
    const int thirdFlashPump = 6 + 3;
    stopAtPump(thirdFlashPump);

    Trace expected = opening;
    append(expected, placement(7680 - 299, 2880 - 249));
    for (int turn = 0; turn < 6; ++turn) append(expected, idleTurn(pose));
    append(expected, {hold, "anipicbox.Visible = 0"});
    for (int turn = 0; turn < 2; ++turn) {
        expected.push_back("DoEvents");
        append(expected, flashTurn(flash));
    }
    append(expected, {"DoEvents", "event frmSsaver_Click"});
    append(expected, flashTurn(onePass));
    append(expected, restOnBlack);
    append(expected, ending);
    append(expected, exitTimer);

    EXPECT_THAT(run(), ElementsAreArray(expected));
}

TEST_F(ShowTest, TheShowEndsOnBlackWithTheBlueFrameSharedFromItsHolderAndThePointerBack) {
    stopAtPump(6 + 3);
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    frmSsaver.form().load();  // the show runs inside the load event and returns after the stop

    auto& form = toolkit.form("frmSsaver");
    auto& anipicbox = form.pictureBox("anipicbox");
    EXPECT_EQ(form.backColor(), 0U);
    EXPECT_TRUE(anipicbox.visible);
    EXPECT_EQ(anipicbox.current.get(), form.pictureBox("picform(3)").current.get())
        << "the box shows the holder's own picture, not a copy";
    EXPECT_EQ(anipicbox.width, 199);
    EXPECT_EQ(anipicbox.height, 149);
    EXPECT_EQ(toolkit.cursorCount, 0) << "hidden once, shown once";
    ASSERT_EQ(form.window().timers.size(), 1U);
    EXPECT_TRUE(form.window().timers[0]->enabled);
    EXPECT_FALSE(toolkit.ended()) << "only the timer's tick ends the program";

    toolkit.runLoop();
    EXPECT_TRUE(toolkit.ended());
    EXPECT_FALSE(form.open());
}

// A screen locker that takes the keyboard and the pointer mid-show ends the program at that
// pump: the unload turns the flag on again, and the show takes no further step under the lock.
TEST_F(ShowTest, AProgramThatTakesTheInputMidShowEndsItAtThatPumpWithTheFlagOnAgain) {
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    auto& form = toolkit.form("frmSsaver");
    toolkit.atPump[2] = [&form] { form.inputTakenByAnotherProgram(); };
    stopAtPump(3);  // a show that went on would end here, by a click
    EXPECT_THROW(frmSsaver.form().load(), platform::ProgramEnded);

    const Trace tail{"DoEvents", "event frmSsaver input taken by another program", "frmSsaver_Unload",
                     "SystemParametersInfoA(17, 1, 0, 0)"};
    ASSERT_GE(toolkit.trace.size(), tail.size());
    EXPECT_THAT(Trace(toolkit.trace.end() - static_cast<std::ptrdiff_t>(tail.size()), toolkit.trace.end()),
                ElementsAreArray(tail));
    EXPECT_EQ(toolkit.pumpCalls, 2);
    EXPECT_TRUE(toolkit.ended());
    EXPECT_FALSE(form.open());
}

TEST_F(ShowTest, EachFrameShownIsTheVeryPictureOfItsHolder) {
    stopAtPump(6 + 1);
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    std::vector<std::pair<const platform::Picture*, const platform::Picture*>> shown;
    auto& form = toolkit.form("frmSsaver");
    toolkit.atPump[1] = [&] {
        shown.emplace_back(form.pictureBox("anipicbox").current.get(), form.pictureBox("picform(2)").current.get());
    };
    frmSsaver.form().load();
    shown.emplace_back(form.pictureBox("anipicbox").current.get(), form.pictureBox("picform(3)").current.get());

    ASSERT_EQ(shown.size(), 2U);
    for (const auto& [inBox, inHolder] : shown) EXPECT_EQ(inBox, inHolder);
}

struct PlacementCase {
    const char* what;
    double r;
    double rPrime;
    double left;
    double top;
};

class PlacementTest : public ShowTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, TwoDrawsPlaceTheBoxLeftFirstWith299And249TwipsTakenOff) {
    toolkit.randoms = {GetParam().r, GetParam().rPrime};
    stopAtPump(1);
    const Trace trace = run();
    EXPECT_THAT(Trace(trace.begin() + 3, trace.begin() + 9),
                ElementsAreArray(placement(GetParam().left, GetParam().top)));
}

// 1024 x 768 pixels: 15360 x 11520 twips.
INSTANTIATE_TEST_SUITE_P(Corners, PlacementTest,
                         testing::Values(PlacementCase{"top_left", 0.0, 0.0, -299, -249},
                                         PlacementCase{"bottom_right", 0.99999, 0.99999, 15359 - 299, 11519 - 249},
                                         PlacementCase{"middle_of_the_top", 0.5, 0.0, 7680 - 299, -249}),
                         testing_support::NamedByWhat{});

}  // namespace
