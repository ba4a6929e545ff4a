// The form core that every toolkit's form runs: what a toolkit's native events do to a form.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/form_core.h"
#include "platform/recording/recording_toolkit.h"
#include "resources/pictures.h"
#include "tests/support/case_names.h"

namespace {

using platform::FormCore;
using platform::FormDesign;
using platform::FormEvents;
using platform::Integer;
using platform::MouseButton;
using platform::recording::RecordingToolkit;

FormDesign design(std::string_view name = "frmTest", platform::ScaleMode scale = platform::ScaleMode::Twips) {
    return {.name = name, .caption = "Test", .scaleMode = scale, .client = {0, 0, 1500, 1500}};
}

struct Counts {
    int clicks = 0;
    int unloads = 0;
    std::vector<std::pair<Integer, Integer>> keys;
    std::vector<std::string> moves;
};

FormEvents counting(Counts& counts) {
    return {
        .unload = [&](Integer&) { ++counts.unloads; },
        .click = [&] { ++counts.clicks; },
        .keyDown = [&](Integer& code, Integer& shift) { counts.keys.emplace_back(code, shift); },
        .mouseMove =
            [&](Integer& button, Integer& shift, float& x, float& y) {
                counts.moves.push_back(std::to_string(button) + " " + std::to_string(shift) + " " +
                                       platform::recording::number(x) + "," + platform::recording::number(y));
            },
    };
}

FormCore& coreOf(RecordingToolkit& toolkit, const std::string& name = "frmTest") { return toolkit.form(name).core(); }

struct ClickCase {
    const char* what;
    std::vector<std::pair<bool, MouseButton>> presses;  // true: pressed, false: released
    int clicks;
};

class ClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, AClickIsAPressAndAReleaseOfTheSameButton) {
    RecordingToolkit toolkit;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    FormCore& core = coreOf(toolkit);
    for (const auto& [pressed, button] : GetParam().presses) {
        if (pressed) {
            core.buttonPressed(button);
        } else {
            core.buttonReleased(button);
        }
    }
    EXPECT_EQ(counts.clicks, GetParam().clicks) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ClickTest,
    testing::Values(ClickCase{"left", {{true, MouseButton::left}, {false, MouseButton::left}}, 1},
                    ClickCase{"right", {{true, MouseButton::right}, {false, MouseButton::right}}, 1},
                    ClickCase{"middle", {{true, MouseButton::middle}, {false, MouseButton::middle}}, 1},
                    ClickCase{"a release without a press", {{false, MouseButton::left}}, 0},
                    ClickCase{
                        "pressed one, released another", {{true, MouseButton::left}, {false, MouseButton::right}}, 0},
                    ClickCase{"one press, two releases",
                              {{true, MouseButton::left}, {false, MouseButton::left}, {false, MouseButton::left}},
                              1}),
    testing_support::NamedByWhat{});

TEST(FormCoreTest, AnAbandonedPressIsNoClick) {
    RecordingToolkit toolkit;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    FormCore& core = coreOf(toolkit);
    core.buttonPressed(MouseButton::left);
    core.pressAbandoned();
    core.buttonReleased(MouseButton::left);
    EXPECT_EQ(counts.clicks, 0);
}

TEST(FormCoreTest, KeysCarryTheirCodeAndPackedShiftAndFallToTheToolkitWithoutAHandler) {
    RecordingToolkit toolkit;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    FormCore& core = coreOf(toolkit);
    EXPECT_TRUE(core.keyPressed(65, {.shift = true, .control = false, .alt = true}));
    EXPECT_TRUE(core.keyPressed(27, {}));
    EXPECT_EQ(counts.keys, (std::vector<std::pair<Integer, Integer>>{{65, 5}, {27, 0}}));

    const auto silent = toolkit.createForm(design("frmSilent"), {});
    EXPECT_FALSE(coreOf(toolkit, "frmSilent").keyPressed(65, {})) << "no key-down handler: the toolkit keeps the key";
}

TEST(FormCoreTest, PointerMovesArriveInTheFormsScaleWithPackedButtonsAndShift) {
    RecordingToolkit toolkit;
    Counts twips;
    Counts pixels;
    const auto twipsForm = toolkit.createForm(design("frmTwips", platform::ScaleMode::Twips), counting(twips));
    coreOf(toolkit, "frmTwips").pointerMoved(10, 3, {.left = true, .right = false, .middle = true}, {.control = true});
    const auto pixelForm = toolkit.createForm(design("frmPixels", platform::ScaleMode::Pixels), counting(pixels));
    coreOf(toolkit, "frmPixels").pointerMoved(10, 3, {.right = true}, {});
    EXPECT_EQ(twips.moves, std::vector<std::string>{"5 2 150,45"});
    EXPECT_EQ(pixels.moves, std::vector<std::string>{"2 0 10,3"});
}

TEST(FormCoreTest, ATimerCannotBeArmedAgainOnceItsFormHasClosed) {
    RecordingToolkit toolkit;
    int ticks = 0;
    const auto form = toolkit.createForm(design(), {});
    platform::Timer& timer = form->addTimer({.name = "tmrTest", .enabled = true, .intervalMs = 1}, [&] { ++ticks; });
    const auto& native = *toolkit.form("frmTest").window().timers.front();
    EXPECT_TRUE(native.enabled);
    native.tick();
    EXPECT_EQ(ticks, 1);

    form->close();
    EXPECT_FALSE(native.enabled) << "closing stops the timer";
    timer.setEnabled(platform::trueValue);
    EXPECT_FALSE(native.enabled) << "and nothing arms it again";
    native.tick();
    EXPECT_EQ(ticks, 1) << "a tick already on its way is dropped";
}

TEST(FormCoreTest, NoInputReachesAFormOnceItHasClosed) {
    RecordingToolkit toolkit;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    FormCore& core = coreOf(toolkit);
    core.buttonPressed(MouseButton::left);
    form->close();
    core.buttonReleased(MouseButton::left);
    EXPECT_EQ(counts.clicks, 0);
}

// A request from outside while the start-up window's load event still runs (the show, or
// the dialog's modal wait) cannot return to that handler: every form closes, raising its
// unload event, and the program ends.
TEST(FormCoreTest, ACloseRequestWhileTheLoadEventRunsEndsTheProgramAfterEveryUnload) {
    RecordingToolkit toolkit;
    Counts counts;
    bool resumed = false;
    std::unique_ptr<platform::Form> dialog;
    std::unique_ptr<platform::Form> form;
    form = toolkit.createForm(design(), {.load =
                                             [&] {
                                                 dialog = toolkit.createForm(design("frmDialog"), counting(counts));
                                                 coreOf(toolkit).closeRequested();
                                                 resumed = true;
                                             },
                                         .unload = [&](Integer&) { ++counts.unloads; }});
    EXPECT_THROW(form->load(), platform::ProgramEnded);
    EXPECT_FALSE(resumed) << "the load event does not go on";
    EXPECT_EQ(counts.unloads, 2) << "the window asked to close, then the other one";
    EXPECT_TRUE(toolkit.noFormOpen());
    EXPECT_TRUE(toolkit.ended());
}

TEST(FormCoreTest, ACloseRequestAfterTheLoadEventOnlyClosesThatForm) {
    RecordingToolkit toolkit;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    form->load();
    coreOf(toolkit).closeRequested();
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_FALSE(toolkit.ended()) << "the loop ends because no form is left";
    EXPECT_TRUE(toolkit.noFormOpen());
}

// Another program taking the keyboard and the pointer (a screen locker, a window manager's hot
// key) leaves a shown form no input: it closes as on a request from outside. A form that is not
// on the screen has none to lose.
struct TakenCase {
    const char* what;
    bool shown;
    bool duringLoad;
    int unloads;
    bool programEnded;
};

class InputTakenTest : public testing::TestWithParam<TakenCase> {};

TEST_P(InputTakenTest, AShownFormWhoseInputAnotherProgramTakesCloses) {
    const TakenCase& taken = GetParam();
    RecordingToolkit toolkit;
    Counts counts;
    bool resumed = false;
    const auto takeInput = [&] {
        if (taken.shown) toolkit.form("frmTest").show(platform::ShowStyle::Modeless);
        coreOf(toolkit).inputTaken();
        resumed = true;
    };
    FormEvents events = counting(counts);
    if (taken.duringLoad) events.load = takeInput;
    const auto form = toolkit.createForm(design(), std::move(events));
    const platform::recording::RecordingForm& recorded = toolkit.form("frmTest");
    if (taken.programEnded) {
        EXPECT_THROW(form->load(), platform::ProgramEnded);
    } else {
        form->load();
        if (!taken.duringLoad) takeInput();
    }
    EXPECT_EQ(counts.unloads, taken.unloads) << taken.what;
    EXPECT_EQ(recorded.open(), taken.unloads == 0) << taken.what;
    EXPECT_EQ(toolkit.ended(), taken.programEnded) << taken.what;
    EXPECT_EQ(resumed, !taken.programEnded) << taken.what << ": whether the handler went on";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, InputTakenTest,
    testing::Values(TakenCase{"shown while its load event runs ends the program", true, true, 1, true},
                    TakenCase{"shown after its load event closes that form", true, false, 1, false},
                    TakenCase{"never shown stays open", false, false, 0, false},
                    TakenCase{"never shown while loading stays open", false, true, 0, false}),
    testing_support::NamedByWhat{});

// ---- What every toolkit's form does alike ---------------------------------------------------------

struct AutoSizeCase {
    const char* what;
    platform::BorderStyle border;
    bool autoSize;
    bool pictureInDesign;  // else assigned after the box is built
};

class PictureBoxSizeTest : public testing::TestWithParam<AutoSizeCase> {};

// A bordered box's edge stands around the picture, so the picture is drawn whole; the box keeps
// its design size without auto-size. The core decides this for every toolkit.
TEST_P(PictureBoxSizeTest, AnAutoSizedBoxTakesItsPictureAndTheEdgeAroundIt) {
    const AutoSizeCase& c = GetParam();
    RecordingToolkit toolkit;
    const auto form = toolkit.createForm(design(), {});
    const platform::PictureData picture = resources::framePictureRecord(1);
    platform::PictureBox& box = form->addPictureBox({.name = "box",
                                                     .bounds = {.left = 150, .top = 300, .width = 1500, .height = 750},
                                                     .borderStyle = c.border,
                                                     .autoSize = c.autoSize,
                                                     .picture = c.pictureInDesign ? picture : platform::PictureData{}});
    platform::PictureBox& holder = form->addPictureBox({.name = "holder", .visible = false, .picture = picture});
    if (!c.pictureInDesign) box.setPicture(holder.picture());

    const auto& native = toolkit.form("frmTest").pictureBox("box");
    const platform::PictureRef drawn = box.picture();
    ASSERT_NE(drawn, nullptr);
    const int edges = c.border == platform::BorderStyle::Borderless ? 0 : 2 * platform::pictureBoxEdge;
    const auto expected = c.autoSize ? std::pair{drawn->width() + edges, drawn->height() + edges} : std::pair{100, 50};
    EXPECT_EQ((std::pair{native.width, native.height}), expected) << c.what;
    EXPECT_EQ((std::pair{native.left, native.top}), (std::pair{10, 20})) << "the box keeps its place";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PictureBoxSizeTest,
    testing::Values(AutoSizeCase{"bordered, picture assigned", platform::BorderStyle::FixedSingle, true, false},
                    AutoSizeCase{"bordered, picture in the design", platform::BorderStyle::FixedSingle, true, true},
                    AutoSizeCase{"borderless, picture assigned", platform::BorderStyle::Borderless, true, false},
                    AutoSizeCase{"borderless, picture in the design", platform::BorderStyle::Borderless, true, true},
                    AutoSizeCase{"without auto-size", platform::BorderStyle::FixedSingle, false, false}),
    testing_support::NamedByWhat{});

TEST(FormCoreTest, AnAutoSizedBoxKeepsItsSizeWhenItsPictureIsTakenAway) {
    RecordingToolkit toolkit;
    const auto form = toolkit.createForm(design(), {});
    platform::PictureBox& box = form->addPictureBox(
        {.name = "box", .bounds = {0, 0, 1500, 750}, .autoSize = true, .picture = resources::framePictureRecord(1)});
    const auto& native = toolkit.form("frmTest").pictureBox("box");
    const std::pair sized{native.width, native.height};
    box.setPicture(nullptr);
    EXPECT_EQ((std::pair{native.width, native.height}), sized);
}

// Windows tells a window that appears under the still pointer where it rests, with a mouse move
// at its next look at the queue; a form of any toolkit hears it so, once, at the toolkit's next
// pump, and only while it is still shown.
struct RestingPointerCase {
    const char* what;
    std::optional<platform::Point> resting;  // pixels of the window's inner area
    std::function<void(RecordingToolkit&, platform::Form&)> beforeThePump;
    std::vector<std::string> heard;
};

void PrintTo(const RestingPointerCase& c, std::ostream* out) { *out << c.what; }

class RestingPointerTest : public testing::TestWithParam<RestingPointerCase> {};

TEST_P(RestingPointerTest, APointerRestingOverAFormWhenItIsShownIsHeardAtTheNextPump) {
    RecordingToolkit toolkit;
    toolkit.restingPointer = GetParam().resting;
    Counts counts;
    const auto form = toolkit.createForm(design(), counting(counts));
    form->show(platform::ShowStyle::Modeless);
    if (GetParam().beforeThePump) GetParam().beforeThePump(toolkit, *form);
    EXPECT_TRUE(counts.moves.empty()) << "nothing is heard before the pump";
    toolkit.doEvents();
    toolkit.doEvents();
    EXPECT_EQ(counts.moves, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Shows, RestingPointerTest,
    testing::Values(RestingPointerCase{"over the window, heard once in the form's scale",
                                       platform::Point{10, 3},
                                       {},
                                       {"0 0 150,45"}},
                    RestingPointerCase{"elsewhere", std::nullopt, {}, {}},
                    RestingPointerCase{"hidden before the pump",
                                       platform::Point{10, 3},
                                       [](RecordingToolkit&, platform::Form& form) { form.hide(); },
                                       {}},
                    RestingPointerCase{"closed before the pump",
                                       platform::Point{10, 3},
                                       [](RecordingToolkit&, platform::Form& form) { form.close(); },
                                       {}},
                    RestingPointerCase{"shown again: heard again",
                                       platform::Point{10, 3},
                                       [](RecordingToolkit&, platform::Form& form) {
                                           form.hide();
                                           form.show(platform::ShowStyle::Modeless);
                                       },
                                       {"0 0 150,45"}},
                    RestingPointerCase{"the program ended before the pump",
                                       platform::Point{10, 3},
                                       [](RecordingToolkit& toolkit, platform::Form&) { toolkit.end(); },
                                       {}}),
    testing_support::NamedByWhat{});

struct FocusCase {
    const char* what;
    std::vector<int> tabIndexes;  // of the buttons, in the order added
    const char* focused;          // the button's name, or "" for the window itself
};

class InitialFocusTest : public testing::TestWithParam<FocusCase> {};

TEST_P(InitialFocusTest, TheButtonLowestInTheTabOrderTakesTheKeyboardWhenTheFormIsShown) {
    RecordingToolkit toolkit;
    const auto form = toolkit.createForm(design(), {});
    const std::vector<std::string_view> names{"first", "second", "third"};
    for (std::size_t i = 0; i < GetParam().tabIndexes.size(); ++i) {
        form->addButton({.name = names.at(i), .tabIndex = GetParam().tabIndexes[i]}, {});
    }
    form->show(platform::ShowStyle::Modeless);
    const auto& window = toolkit.form("frmTest").window();
    const std::string focused = window.focusedButton ? window.buttons.at(*window.focusedButton).name : "";
    EXPECT_EQ(focused, GetParam().focused);
}

INSTANTIATE_TEST_SUITE_P(Buttons, InitialFocusTest,
                         testing::Values(FocusCase{"no button", {}, ""}, FocusCase{"one button", {3}, "first"},
                                         FocusCase{"the lowest added last", {2, 1, 0}, "third"},
                                         FocusCase{"the lowest added between", {1, 0, 2}, "second"},
                                         FocusCase{"equals", {1, 1}, "first"}),
                         testing_support::NamedByWhat{});

}  // namespace
