// Start-up and the dispatch on the command-line switch, against the recording toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "saver/frm_ssaver.h"
#include "platform/recording/recording_toolkit.h"

namespace {

using platform::recording::RecordingToolkit;
using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string passwordNote = "MsgBox \"ここに ﾊﾟｽﾜｰﾄﾞ を設定する機能を加えてください。\"";

// The order matters as well as the content: the check for another instance comes before any
// picture is taken, and the command is read last.
const std::vector<std::string> startOfEveryRun{
    "frmSsaver_Load",     "SystemParametersInfoA(17, 0, 0, 0)",
    "PrevInstance",       "picform(0).Picture",
    "picform(1).Picture", "picform(2).Picture",
    "picform(3).Picture", "Command",
};

// There is no End here. The program finishes because its only window has gone, unlike the show,
// which ends from its timer.
const std::vector<std::string> closingFromLoad{
    "Unload frmSsaver",
    "frmSsaver_Unload",
    "SystemParametersInfoA(17, 1, 0, 0)",
};

// Runs the program as the toolkit would: build frmSsaver, raise its load event, then the
// toolkit's loop until the program ends.
void runProgram(RecordingToolkit& toolkit) {
    // The command and the hooks must be set on the toolkit beforehand, because the load event runs
    // the chosen branch to its end, with any dialog or show in it. The loop then handles what is
    // left, such as the exit timer.
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    frmSsaver.form().load();
    toolkit.runLoop();
}

// The count is clamped to the trace's length. Callers pass sizes such as rest.size() - 3, which
// wraps to a huge number when rest is shorter; the result is then empty and the match fails, where
// an unclamped iterator would run outside the vector.
std::vector<std::string> after(const std::vector<std::string>& trace, std::size_t count) {
    return {trace.begin() + static_cast<std::ptrdiff_t>(std::min(count, trace.size())), trace.end()};
}

enum class Branch { Closes, Dialog, PasswordNote, Show };

struct SwitchCase {
    std::string command;
    Branch branch;
};

class DispatchTest : public testing::TestWithParam<SwitchCase> {};

// The command line as a name, every character but letters and digits spelled out, so that
// "/c:1234", "/c 1234" and " /s" keep names of their own.
std::string commandName(const testing::TestParamInfo<SwitchCase>& info) {
    // Test names may hold only letters, digits and underscores. A case with another mark needs an
    // entry here, since at() throws for a character that is not listed.
    static const std::map<char, std::string_view> marks{{'/', "slash"}, {' ', "space"}, {':', "colon"}, {'-', "dash"}};
    std::string name;
    bool afterMark = false;
    for (const char c : info.param.command) {
        // The cast is needed because isalnum is undefined for negative values other than EOF, and
        // a plain char may be negative.
        const bool letterOrDigit = std::isalnum(static_cast<unsigned char>(c)) != 0;
        // An underscore goes before each mark and after it, but not between two letters or digits,
        // so "/c:1234" becomes slash_c_colon_1234 and " /s" becomes space_slash_s.
        if (!name.empty() && (afterMark || !letterOrDigit)) name += '_';
        if (letterOrDigit) {
            name += c;
        } else {
            name += marks.at(c);
        }
        afterMark = !letterOrDigit;
    }
    // GoogleTest does not accept an empty name, which the empty command line would otherwise give.
    return name.empty() ? "empty" : name;
}

TEST_P(DispatchTest, OnlyTheFirstTwoCharactersUpperCasedPickTheBranch) {
    RecordingToolkit toolkit;
    toolkit.setCommand(GetParam().command);
    // Both hooks are set for every command, though only one branch reaches each of them. They
    // bring the dialog and the show to an end, so that runProgram can return.
    toolkit.whileModal = [&] { toolkit.form("frmSsetup").clickButton("cmdOK"); };
    toolkit.atPump[1] = [&] { toolkit.form("frmSsaver").click(); };

    runProgram(toolkit);

    // Asserted first, because the range of eight entries built next would run past the end of a
    // shorter trace.
    ASSERT_GE(toolkit.trace.size(), startOfEveryRun.size());
    EXPECT_EQ(std::vector(toolkit.trace.begin(), toolkit.trace.begin() + 8), startOfEveryRun);
    const auto rest = after(toolkit.trace, startOfEveryRun.size());
    switch (GetParam().branch) {
    case Branch::Closes: EXPECT_THAT(rest, ElementsAreArray(closingFromLoad)); break;
    case Branch::PasswordNote:
        EXPECT_THAT(rest, ElementsAre(passwordNote, closingFromLoad[0], closingFromLoad[1], closingFromLoad[2]));
        break;
    case Branch::Dialog:
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.front(), "frmSsetup.Show 1");
        // Only the two ends of the dialog's trace are checked here, its opening and the closing of
        // the saver window; what happens between them has tests of its own.
        EXPECT_THAT(after(rest, rest.size() - 3), ElementsAreArray(closingFromLoad));
        break;
    case Branch::Show:
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.front(), "frmSsaver.Show 0");
        // The show leaves one line more than the other branches, the End from the timer's tick.
        EXPECT_THAT(after(rest, rest.size() - 4),
                    ElementsAre("Unload frmSsaver", "frmSsaver_Unload", "SystemParametersInfoA(17, 1, 0, 0)", "End"));
        break;
    }
    EXPECT_TRUE(toolkit.noFormOpen()) << "no window may be left when the program ends";
}

// Cutting to two characters comes before the comparison, so "/c:1234" and "/c 1234" both become
// "/c" and then "/C". A leading space counts as a character: " /s" is cut to " /", which matches
// no switch and closes the window.
INSTANTIATE_TEST_SUITE_P(Switches, DispatchTest,
                         testing::Values(SwitchCase{"/S", Branch::Show}, SwitchCase{"/s", Branch::Show},
                                         SwitchCase{"/Sxyz", Branch::Show}, SwitchCase{"/C", Branch::Dialog},
                                         SwitchCase{"/c:1234", Branch::Dialog}, SwitchCase{"/c 1234", Branch::Dialog},
                                         SwitchCase{"/P", Branch::Closes}, SwitchCase{"/p 1234", Branch::Closes},
                                         SwitchCase{"/A", Branch::PasswordNote},
                                         SwitchCase{"/a 1234", Branch::PasswordNote}, SwitchCase{"", Branch::Closes},
                                         SwitchCase{"/", Branch::Closes}, SwitchCase{"-s", Branch::Closes},
                                         SwitchCase{"s", Branch::Closes}, SwitchCase{"/x", Branch::Closes},
                                         SwitchCase{" /s", Branch::Closes}),
                         commandName);

TEST(StartupTest, ASecondInstanceTurnsTheFlagOffAndOnAndTakesNothingElse) {
    // All four switches are tried because the result must not depend on them: the trace has no
    // Command line, so the switch is not even read.
    for (const std::string command : {"/S", "/C", "/A", "/P"}) {
        RecordingToolkit toolkit;
        toolkit.setCommand(command);
        toolkit.anotherInstance = true;

        runProgram(toolkit);

        // The second system call comes from the unload handler, so a second instance restores the
        // flag even though it leaves early. No picture holder is touched before it closes.
        EXPECT_THAT(toolkit.trace,
                    ElementsAre("frmSsaver_Load", "SystemParametersInfoA(17, 0, 0, 0)", "PrevInstance",
                                "Unload frmSsaver", "frmSsaver_Unload", "SystemParametersInfoA(17, 1, 0, 0)"))
            << "with " << command;
    }
}

TEST(StartupTest, TheSaverWindowIsBuiltHiddenWithItsHoldersAndAnEmptyPictureBox) {
    RecordingToolkit toolkit;
    const saver::FrmSsaver frmSsaver{toolkit.machine()};
    auto& form = toolkit.form("frmSsaver");

    EXPECT_TRUE(toolkit.trace.empty()) << "building the window runs no handler";
    EXPECT_FALSE(form.shown());
    EXPECT_EQ(form.design().borderStyle, platform::BorderStyle::Borderless);
    EXPECT_EQ(form.design().windowState, platform::WindowState::Maximized);
    EXPECT_EQ(form.backColor(), 0x00C0C0C0U);
    // All six holders get a picture when the window is built, even though the load event reads
    // only the first four.
    for (int k = 0; k < 6; ++k) {
        auto& holder = form.pictureBox("picform(" + std::to_string(k) + ")");
        EXPECT_FALSE(holder.visible) << k;
        // Asserted for each holder, since the size checks that follow mean little without a
        // picture.
        ASSERT_NE(holder.current, nullptr) << k;
        EXPECT_EQ(holder.width, 203) << "199 x 149 plus a 2-pixel border on each side";
        EXPECT_EQ(holder.height, 153);
    }
    auto& anipicbox = form.pictureBox("anipicbox");
    EXPECT_TRUE(anipicbox.visible);
    EXPECT_EQ(anipicbox.current, nullptr);
    EXPECT_EQ(anipicbox.left, 8) << "pixels: 120 twips";
    EXPECT_EQ(anipicbox.top, 8);
    EXPECT_EQ(anipicbox.width, 97);
    EXPECT_EQ(anipicbox.height, 97);
    ASSERT_EQ(form.window().timers.size(), 1U);
    // The timer stays off until the show's last step enables it. Were it on from the start, its
    // tick would end the program in the middle of another branch.
    EXPECT_FALSE(form.window().timers[0]->enabled);
}

TEST(StartupTest, TheTimerNeverFiresWhileDisabled) {
    RecordingToolkit toolkit;
    toolkit.setCommand("/C");
    // It starts as false and is set only inside the hook, so the test also fails if the dialog
    // never opens.
    bool loopRanWhileDialogOpen = false;
    toolkit.whileModal = [&] {
        // The loop is run while the dialog is open, which gives a wrongly enabled timer the chance
        // to tick. The dialog is closed only after the result is noted, because otherwise the
        // modal show would not be over.
        toolkit.runLoop(5);
        loopRanWhileDialogOpen = !toolkit.ended();
        toolkit.form("frmSsetup").closeBox();
    };
    runProgram(toolkit);
    EXPECT_TRUE(loopRanWhileDialogOpen);
    EXPECT_EQ(std::ranges::count(toolkit.trace, "End"), 0);
}

}  // namespace
