// The configuration dialog: its centring arithmetic, its design, and its events against the
// recording toolkit, alone and on the "/C" path of the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "saver/frm_ssaver.h"
#include "setup/frm_ssetup.h"
#include "platform/recording/recording_toolkit.h"

namespace {

using platform::recording::RecordingForm;
using platform::recording::RecordingToolkit;
using testing::ElementsAre;
using testing::ElementsAreArray;

// ---- Centring arithmetic ------------------------------------------------------------------------

struct OffsetCase {
    // This becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the list.
    std::string name;
    double screen;
    double window;
    platform::Long expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// its own rendering of the struct.
void PrintTo(const OffsetCase& offset, std::ostream* out) { *out << offset.name; }

class CentredOffsetTest : public testing::TestWithParam<OffsetCase> {};

// Two roundings follow each other. The difference is first brought to a whole number, halves to
// even, and is then halved with the fraction dropped. So 15360 - 14738.5 = 621.5 becomes 622 and
// then 311, while 4650 - 4665 = -15 becomes -7 and not -8. For -253.5 the first step gives -254
// and the second -127.
TEST_P(CentredOffsetTest, RoundsHalvesToEvenThenHalvesTowardZero) {
    EXPECT_EQ(setup::centredOffset(GetParam().screen, GetParam().window), GetParam().expected)
        << GetParam().screen << " - " << GetParam().window;
}

// The last would give -126 if halves were rounded toward zero.
INSTANTIATE_TEST_SUITE_P(Differences, CentredOffsetTest,
                         testing::Values(OffsetCase{"Of620", 15360, 14740, 310}, OffsetCase{"Of619", 15360, 14741, 309},
                                         OffsetCase{"Of620AndAHalf", 15360, 14739.5, 310},
                                         OffsetCase{"Of621AndAHalf", 15360, 14738.5, 311},
                                         OffsetCase{"OfMinus15", 4650, 4665, -7},
                                         OffsetCase{"OfMinus255", 1500, 1755, -127},
                                         OffsetCase{"OfMinus253AndAHalf", 1500, 1753.5, -127}),
                         [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// ---- Design ---------------------------------------------------------------------------------------

TEST(SetupDesignTest, AFixedDialogOutsideTheTaskBarWithItsLabelsAndIcon) {
    RecordingToolkit toolkit;
    setup::FrmSsetup frmSsetup{toolkit.machine()};
    const RecordingForm& form = toolkit.form("frmSsetup");

    // This has to come before anything loads the form. The empty trace shows that the centring
    // belongs to the load event and not to the constructor.
    EXPECT_TRUE(toolkit.trace.empty()) << "building the dialog runs no handler";
    EXPECT_EQ(form.design().caption, "Quorvix");
    EXPECT_EQ(form.design().borderStyle, platform::BorderStyle::FixedDialog);
    EXPECT_TRUE(form.design().controlBox);
    EXPECT_FALSE(form.design().minButton);
    EXPECT_FALSE(form.design().maxButton);
    EXPECT_FALSE(form.design().showInTaskbar);
    EXPECT_EQ(form.design().scaleMode, platform::ScaleMode::Pixels);
    // Sizes and positions are kept in twips, 15 to a pixel, even though the form's scale mode is
    // pixels. The inner area is therefore 4650 x 2025 twips, the figures that the centring tests
    // build on.
    EXPECT_EQ(form.design().client.width, 310 * 15);
    EXPECT_EQ(form.design().client.height, 135 * 15);
    EXPECT_FALSE(form.design().icon.empty());

    // The counts here and below are asserted, not just expected, because indexing an empty list
    // afterwards would be undefined behaviour.
    ASSERT_EQ(form.window().buttons.size(), 1U);
    EXPECT_EQ(form.window().buttons[0].name, "cmdOK");
    ASSERT_EQ(form.window().images.size(), 1U);
    EXPECT_EQ(form.window().images[0].bounds.left, 8 * 15);
    EXPECT_EQ(form.window().images[0].bounds.top, 8 * 15);
    EXPECT_FALSE(form.window().images[0].picture.empty());

    ASSERT_EQ(form.window().labels.size(), 2U);
    // Labels are found by position, so the order in which the dialog adds them is part of what
    // this test fixes: the credit comes first, the title second.
    const platform::LabelDesign& credit = form.window().labels[0];
    EXPECT_EQ(credit.name, "id_print");
    EXPECT_FALSE(credit.caption.empty());
    EXPECT_EQ(credit.caption.find('\n'), std::string_view::npos) << "the credit is one line";
    ASSERT_TRUE(credit.font.has_value());
    EXPECT_EQ(credit.font->face, "ＭＳ ゴシック");
    // Sizes such as 13.5 and 20.25 have exact binary forms, so comparing them with plain equality
    // is sound.
    EXPECT_EQ(credit.font->points, 13.5);
    EXPECT_EQ(credit.font->weight, 700);
    EXPECT_TRUE(credit.font->italic);
    EXPECT_EQ(credit.foreColor, platform::Color{0x00FF0000});
    EXPECT_TRUE(credit.transparent);
    EXPECT_EQ(credit.alignment, platform::Alignment::Center);
    EXPECT_TRUE(credit.autoSize);
    EXPECT_EQ(credit.bounds.left, 144 * 15);
    EXPECT_EQ(credit.bounds.top, 104 * 15);

    const platform::LabelDesign& title = form.window().labels[1];
    EXPECT_EQ(title.name, "Label1");
    EXPECT_EQ(title.caption, "QuorvixVer0.8");
    ASSERT_TRUE(title.font.has_value());
    EXPECT_EQ(title.font->face, "ＭＳ Ｐゴシック");
    EXPECT_EQ(title.font->points, 20.25);
    EXPECT_EQ(title.font->weight, 400);
    EXPECT_FALSE(title.font->italic);
    EXPECT_FALSE(title.transparent);
    EXPECT_FALSE(title.autoSize);
    EXPECT_EQ(title.alignment, platform::Alignment::Left);
}

// ---- Load: centring -------------------------------------------------------------------------------

struct PlacementCase {
    std::string name;
    int screenWidth;  // pixels
    int screenHeight;
    // This is added to the inner size to give the outer size that the dialog centres by.
    double frameWidth;  // a window manager's frame, twips
    double frameHeight;
    // Kept as text because it is joined to the trace line, where the assigned value also appears
    // as text.
    std::string left;
    std::string top;
};

void PrintTo(const PlacementCase& place, std::ostream* out) { *out << place.name; }

class SetupLoadTest : public testing::TestWithParam<PlacementCase> {};

// Each offset is half of the screen size minus the outer size, with the fraction dropped. Without
// a frame the left is (15360 - 4650) / 2 = 5355 and the top is (11520 - 2025) / 2 = 4747.5, which
// becomes 4747. The 30 and 315 twips of frame move these to 5340 and 4590. On the 300 x 100 screen
// the results are negative, -75 and -262, so the dialog hangs over the edges and is not clamped to
// zero.
TEST_P(SetupLoadTest, CentresTheOuterSizeSettingTheLeftBeforeTheHeightsAreRead) {
    const PlacementCase& place = GetParam();
    RecordingToolkit toolkit;
    toolkit.desk.primary.width = place.screenWidth;
    toolkit.desk.primary.height = place.screenHeight;
    toolkit.frameWidthTwips = place.frameWidth;
    toolkit.frameHeightTwips = place.frameHeight;
    setup::FrmSsetup frmSsetup{toolkit.machine()};

    // Raising the load event without show keeps the trace to the centring steps, and lets the test
    // see that the handler does not show the dialog itself.
    frmSsetup.form().load();

    // The whole trace is matched in order, so an additional read of a size, or a height read
    // before the left is set, fails the test.
    EXPECT_THAT(toolkit.trace,
                ElementsAre("frmSsetup_Load", "Screen.Width", "frmSsetup.Width", "frmSsetup.Left = " + place.left,
                            "Screen.Height", "frmSsetup.Height", "frmSsetup.Top = " + place.top));
    EXPECT_FALSE(toolkit.form("frmSsetup").shown()) << "loading places the dialog without showing it";
}

// The inner area is 4650 x 2025 twips.
INSTANTIATE_TEST_SUITE_P(Screens, SetupLoadTest,
                         testing::Values(PlacementCase{"NoFrame", 1024, 768, 0, 0, "5355", "4747"},
                                         PlacementCase{"WindowManagerFrame", 1024, 768, 2 * 15, 21 * 15, "5340",
                                                       "4590"},
                                         PlacementCase{"OddScreen", 1023, 767, 0, 0, "5347", "4740"},
                                         PlacementCase{"OddScreenAndFrame", 1023, 767, 2 * 15, 21 * 15, "5332", "4582"},
                                         PlacementCase{"ScreenSmallerThanTheDialog", 300, 100, 0, 0, "-75", "-262"}),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// ---- Closing --------------------------------------------------------------------------------------

struct ClosingCase {
    std::string name;
    // Called while the modal dialog is open, so it must do something that closes the dialog.
    std::function<void(RecordingForm&)> userAction;
    std::vector<std::string> expected;  // from the user's action on
};

// The two ways differ only in the Hide that cmdOK does before it unloads. The first entry of each
// list also marks the place in a longer trace from which the program test compares, so it must be
// the event line itself.
const std::vector<ClosingCase> closingCases{
    {"OkHidesThenCloses",
     [](RecordingForm& form) { form.clickButton("cmdOK"); },
     {"event cmdOK_Click", "frmSsetup.Hide", "Unload frmSsetup", "frmSsetup_Unload", "Unload frmSsetup"}},
    {"CloseBoxClosesWithoutHiding",
     [](RecordingForm& form) { form.closeBox(); },
     {"event frmSsetup close box", "Unload frmSsetup", "frmSsetup_Unload", "Unload frmSsetup"}},
};

void PrintTo(const ClosingCase& closing, std::ostream* out) { *out << closing.name; }

class SetupClosingTest : public testing::TestWithParam<ClosingCase> {};

// The last "Unload frmSsetup" is the unload handler's own request: it must raise no second
// unload event, and the dialog closes once.
TEST_P(SetupClosingTest, TheModalShowEndsAfterOneUnload) {
    RecordingToolkit toolkit;
    setup::FrmSsetup frmSsetup{toolkit.machine()};
    // Set before show, because a modal show returns only after the dialog has closed and leaves no
    // later moment to act.
    toolkit.whileModal = [&] { GetParam().userAction(toolkit.form("frmSsetup")); };

    frmSsetup.form().show(platform::ShowStyle::Modal);

    // Showing a form that is not loaded yet loads it first, so the load event and its centring
    // follow the Show line. The values 5355 and 4747 are those of a 1024 x 768 screen without a
    // frame.
    std::vector<std::string> expected{"frmSsetup.Show 1", "frmSsetup_Load",        "Screen.Width",
                                      "frmSsetup.Width",  "frmSsetup.Left = 5355", "Screen.Height",
                                      "frmSsetup.Height", "frmSsetup.Top = 4747"};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_THAT(toolkit.trace, ElementsAreArray(expected));
    EXPECT_TRUE(toolkit.noFormOpen()) << "the dialog is closed";
}

// Through the program: the saver window is never shown, and closes once the dialog has gone.
TEST_P(SetupClosingTest, TheProgramThenClosesTheSaverWindowAndEnds) {
    RecordingToolkit toolkit;
    // The command must be in place before load, whose handler reads it to choose the branch.
    toolkit.setCommand("/C");
    toolkit.whileModal = [&] { GetParam().userAction(toolkit.form("frmSsetup")); };

    saver::FrmSsaver frmSsaver{toolkit.machine()};
    // The dialog opens and closes inside this call, since its modal show is made from the saver's
    // load handler.
    frmSsaver.form().load();
    toolkit.runLoop();

    EXPECT_TRUE(toolkit.noFormOpen()) << "no window is left";
    EXPECT_EQ(std::ranges::count(toolkit.trace, "frmSsaver.Show 0"), 0) << "the saver window never shows";
    const auto dialog = std::ranges::find(toolkit.trace, "frmSsetup.Show 1");
    ASSERT_NE(dialog, toolkit.trace.end());
    // The search starts at the dialog's Show line, so a match can only come from the time the
    // dialog was open.
    const auto userAction = std::ranges::find(dialog, toolkit.trace.end(), GetParam().expected.front());
    ASSERT_NE(userAction, toolkit.trace.end());
    std::vector<std::string> expected = GetParam().expected;
    // The comparison runs to the end of the trace. It therefore also proves that the saver window
    // unloads after the dialog and that nothing follows the final system call.
    expected.insert(expected.end(), {"Unload frmSsaver", "frmSsaver_Unload", "SystemParametersInfoA(17, 1, 0, 0)"});
    EXPECT_THAT(std::vector(userAction, toolkit.trace.end()), ElementsAreArray(expected));
    EXPECT_FALSE(toolkit.ended()) << "the program ends because no window is left, not by End";
}

// One instantiation serves both tests of the class, so each way of closing is tried on the dialog
// alone and through the whole program.
INSTANTIATE_TEST_SUITE_P(Ways, SetupClosingTest, testing::ValuesIn(closingCases),
                         [](const testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

}  // namespace
