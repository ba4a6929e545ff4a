// Desks of several monitors, against the recording toolkit: the saver window covers the whole
// desk, the show is placed by the primary monitor's size from its corner, input anywhere on the
// desk arrives in the form's coordinates, and the dialog is centred on the primary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/form_core.h"
#include "platform/recording/recording_toolkit.h"
#include "saver/frm_ssaver.h"
#include "setup/frm_ssetup.h"
#include "tests/support/counting_pass.h"

namespace {

using platform::Desk;
using platform::FormEvents;
using platform::Integer;
using platform::Point;
using platform::recording::number;
using platform::recording::RecordingToolkit;

// Every desk in pixels of the window system; the primary is where the designs' screen is.
struct DeskCase {
    std::string name;
    Desk desk;
    Point boxInWindow;         // where the first placement puts anipicbox in the desk-wide window
    Point windowCornerInForm;  // the desk's top-left corner in the form's twips
};

void PrintTo(const DeskCase& desk, std::ostream* out) { *out << desk.name; }

// Random numbers 0.5 then 0.25: the left is half the primary's width less 299 twips, the top a
// quarter of its height less 249. On a 1280 x 720 primary: 9301 and 2451 twips, 620 and 163
// pixels; on a 1024 x 768 one: 7381 and 2631 twips, 492 and 175 pixels.
const std::vector<DeskCase> desks{
    {"PrimaryAloneAtTheCorner", {.whole = {0, 0, 1024, 768}, .primary = {0, 0, 1024, 768}}, {492, 175}, {0, 0}},
    {"PrimaryRightOfASecondary",
     {.whole = {0, 0, 2304, 768}, .primary = {1024, 0, 1280, 720}},
     {1644, 163},
     {-15360, 0}},
    {"PrimaryBelowASecondary", {.whole = {0, 0, 1280, 1488}, .primary = {0, 768, 1280, 720}}, {620, 931}, {0, -11520}},
    {"SecondaryAtNegativeCoordinatesAsOnWindows",
     {.whole = {-1024, -768, 2304, 1488}, .primary = {0, 0, 1280, 720}},
     {1644, 931},
     {-15360, -11520}},
    {"PrimaryBetweenTwoOthers",
     {.whole = {0, 0, 3328, 900}, .primary = {1280, 100, 1024, 768}},
     {1772, 275},
     {-19200, -1500}},
};

class DeskTest : public testing::TestWithParam<DeskCase> {
protected:
    DeskTest() {
        testing_support::resetPassCount();
        toolkit.passCounter = testing_support::passCount;
        toolkit.setCommand("/S");
        toolkit.desk = GetParam().desk;
        toolkit.randoms = {0.5, 0.25};
    }

    // Runs the show, doing `atFirstPump` at its first event pump, then as many as 100 further
    // pumps before the user clicks; true when the show had ended by then.
    bool showEndsEarly(const std::function<void(platform::FormCore&)>& atFirstPump) {
        toolkit.restingPointer = resting;
        saver::FrmSsaver frmSsaver{toolkit.machine()};
        toolkit.atPump[1] = [&] { atFirstPump(toolkit.form("frmSsaver").core()); };
        toolkit.atPump[100] = [&] { toolkit.form("frmSsaver").click(); };
        frmSsaver.form().load();
        toolkit.runLoop();
        return toolkit.pumpCalls < 100;
    }

    RecordingToolkit toolkit;
    std::optional<Point> resting;  // the pointer over the saver window when it is shown
};

TEST_P(DeskTest, TheShowIsPlacedByThePrimarysSizeFromItsCorner) {
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    std::optional<Point> box;
    toolkit.atPump[1] = [&] {
        const auto& anipicbox = toolkit.form("frmSsaver").pictureBox("anipicbox");
        box = Point{anipicbox.left, anipicbox.top};
        toolkit.form("frmSsaver").click();
    };
    frmSsaver.form().load();

    const Desk& desk = GetParam().desk;
    const auto left = std::ranges::find_if(
        toolkit.trace, [](const std::string& line) { return line.starts_with("anipicbox.Left = "); });
    ASSERT_NE(left, toolkit.trace.end());
    EXPECT_EQ(*left, "anipicbox.Left = " + number(desk.primary.width * 15 / 2 - 299));
    EXPECT_EQ(*(left + 3), "anipicbox.Top = " + number(desk.primary.height * 15 / 4 - 249));
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, GetParam().boxInWindow) << "in pixels of the window that covers the desk";
}

TEST_P(DeskTest, PointerPositionsAnywhereOnTheDeskArriveInTheFormsCoordinates) {
    std::vector<std::string> moves;
    const FormEvents events{
        .mouseMove = [&](Integer&, Integer&, float& x, float& y) { moves.push_back(number(x) + "," + number(y)); }};
    const auto form = toolkit.createForm({.name = "frmDesk",
                                          .borderStyle = platform::BorderStyle::Borderless,
                                          .windowState = platform::WindowState::Maximized,
                                          .client = {0, 0, 1500, 1500}},
                                         events);
    form->show(platform::ShowStyle::Modeless);
    const Desk& desk = GetParam().desk;
    const Point primaryInWindow{desk.primary.left - desk.whole.left, desk.primary.top - desk.whole.top};
    platform::FormCore& core = toolkit.form("frmDesk").core();

    core.pointerMoved(0, 0, {}, {});
    core.pointerMoved(primaryInWindow.x + 2, primaryInWindow.y + 1, {}, {});

    const Point corner = GetParam().windowCornerInForm;
    EXPECT_THAT(moves, testing::ElementsAre(number(corner.x) + "," + number(corner.y), "30,15"));
}

TEST_P(DeskTest, APointerMovedOnTheDesksCornerEndsTheShow) {
    EXPECT_TRUE(showEndsEarly([](platform::FormCore& core) {
        core.pointerMoved(3, 3, {}, {});
        core.pointerMoved(4, 3, {}, {});
    }));
}

TEST_P(DeskTest, APointerThatStaysPutDoesNotEndTheShow) {
    EXPECT_FALSE(showEndsEarly([](platform::FormCore& core) {
        core.pointerMoved(3, 3, {}, {});
        core.pointerMoved(3, 3, {}, {});
    }));
}

// The pointer rests on the desk's top-left monitor, a secondary one on most of these desks, as
// the show begins: the saver hears the resting place when its window appears, so the first
// move ends the show, and a report of the same place does not.
TEST_P(DeskTest, TheFirstMoveOfAPointerRestingWhereTheShowBeganEndsIt) {
    resting = Point{3, 3};
    EXPECT_TRUE(showEndsEarly([](platform::FormCore& core) { core.pointerMoved(4, 3, {}, {}); }));
}

TEST_P(DeskTest, APointerRestingWhereTheShowBeganDoesNotEndIt) {
    resting = Point{3, 3};
    EXPECT_FALSE(showEndsEarly([](platform::FormCore& core) { core.pointerMoved(3, 3, {}, {}); }));
}

TEST_P(DeskTest, TheDialogIsCentredOnThePrimary) {
    setup::FrmSsetup frmSsetup{toolkit.machine()};
    frmSsetup.form().load();
    const auto& window = toolkit.form("frmSsetup").window();
    const Desk& desk = GetParam().desk;
    // The dialog's outer size is 310 x 135 pixels without a window manager's frame.
    EXPECT_EQ(window.left - desk.primary.left, (desk.primary.width - 310) / 2);
    EXPECT_EQ(window.top - desk.primary.top, (desk.primary.height - 135) / 2);
}

INSTANTIATE_TEST_SUITE_P(Desks, DeskTest, testing::ValuesIn(desks),
                         [](const testing::TestParamInfo<DeskCase>& info) { return info.param.name; });

// ---- Monitors plugged in or out during the show -------------------------------------------------

TEST(DeskChangeTest, TheBoxFollowsThePrimaryWhenTheMonitorBesideItIsUnplugged) {
    testing_support::resetPassCount();
    RecordingToolkit toolkit;
    toolkit.passCounter = testing_support::passCount;
    toolkit.setCommand("/S");
    toolkit.desk = {.whole = {0, 0, 2304, 768}, .primary = {1024, 0, 1280, 720}};
    toolkit.randoms = {0.5, 0.25, 0.5, 0.25};
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    std::vector<Point> box;
    const auto noteBox = [&] {
        const auto& anipicbox = toolkit.form("frmSsaver").pictureBox("anipicbox");
        box.push_back({anipicbox.left, anipicbox.top});
    };
    // The secondary monitor on the left is unplugged: the primary is now the whole desk.
    toolkit.atPump[1] = [&] {
        noteBox();
        toolkit.changeDesk({.whole = {0, 0, 1280, 720}, .primary = {0, 0, 1280, 720}});
        noteBox();
    };
    // Pumps 2 to 57 are the rest of the first cycle; pump 58 ends the first idle turn of the next.
    toolkit.atPump[58] = [&] {
        noteBox();
        toolkit.form("frmSsaver").click();
    };
    frmSsaver.form().load();
    toolkit.runLoop();

    EXPECT_THAT(box, testing::ElementsAre(Point{1644, 163}, Point{620, 163}, Point{620, 163}));
    EXPECT_TRUE(toolkit.ended());
}

TEST(DeskChangeTest, ThePrimaryGrowingMovesTheNextPlacement) {
    RecordingToolkit toolkit;
    toolkit.setCommand("/S");
    toolkit.randoms = {0.5, 0.25, 0.5, 0.25};
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    toolkit.atPump[1] = [&] { toolkit.changeDesk({.whole = {0, 0, 3200, 1080}, .primary = {1280, 0, 1920, 1080}}); };
    toolkit.atPump[58] = [&] { toolkit.form("frmSsaver").click(); };
    frmSsaver.form().load();
    toolkit.runLoop();

    std::vector<std::string> lefts;
    std::ranges::copy_if(toolkit.trace, std::back_inserter(lefts),
                         [](const std::string& line) { return line.starts_with("anipicbox.Left = "); });
    // 1024 pixels wide at first, then 1920: 7680 - 299 and 14400 - 299 twips.
    EXPECT_THAT(lefts, testing::ElementsAre("anipicbox.Left = 7381", "anipicbox.Left = 14101"));
}

}  // namespace
