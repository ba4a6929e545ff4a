// The input watch: which clicks, keys and mouse moves ask the show to stop. A stop request
// shows as SubWait returning after a single pass.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "saver/frm_ssaver.h"
#include "tests/support/case_names.h"
#include "tests/support/counting_pass.h"
#include "platform/recording/recording_toolkit.h"

namespace {

using platform::recording::RecordingForm;
using platform::recording::RecordingToolkit;

// The input goes to a window that is built but never loaded, so no show runs and the explicit
// SubWait is the only wait. The pass count is cleared after the input and just before that wait,
// so it holds this wait's passes alone. With wt at 10, a wait that no stop cuts short makes more
// than one pass, which is why exactly one means a stop.
bool stopRequestedAfter(const std::function<void(RecordingForm&)>& input) {
    RecordingToolkit toolkit;
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    input(toolkit.form("frmSsaver"));
    testing_support::resetPassCount();
    platform::Long wt = 10;
    frmSsaver.SubWait(wt);
    return testing_support::passCount() == 1;
}

struct MovesCase {
    const char* what;
    std::vector<std::pair<float, float>> moves;  // twips
    bool stops;
};

class MouseMoveTest : public testing::TestWithParam<MovesCase> {};

// GetParam is static in the test class, which lets the lambda use it without capturing anything.
TEST_P(MouseMoveTest, OnlyLeavingTheFirstRecordedPositionStopsTheShow) {
    const bool stops = stopRequestedAfter([](RecordingForm& form) {
        for (const auto& [x, y] : GetParam().moves) form.mouseMove(x, y);
    });
    EXPECT_EQ(stops, GetParam().stops) << GetParam().what;
}

// Positions are compared after rounding to whole numbers: 100.5 and 100.4 both become 100, while
// 101.5 becomes 102 and 101.4 becomes 101. The pair (0, 0) means that nothing is recorded yet, so
// after (0, 0) and (750, 750) it is 750, 750 that later moves are held against.
INSTANTIATE_TEST_SUITE_P(
    Moves, MouseMoveTest,
    testing::Values(
        MovesCase{"the first move only records", {{1500, 1500}}, false},
        MovesCase{"the recorded place again and again", {{1500, 1500}, {1500, 1500}, {1500, 1500}}, false},
        MovesCase{"x alone changes", {{1500, 1500}, {1515, 1500}}, true},
        MovesCase{"y alone changes", {{1500, 1500}, {1500, 1515}}, true},
        MovesCase{"compared with the first, not the previous", {{1500, 1500}, {1515, 1500}, {1515, 1500}}, true},
        MovesCase{"a first report of (0, 0) records nothing", {{0, 0}, {750, 750}}, false},
        MovesCase{"after (0, 0) the next place is the recorded one", {{0, 0}, {750, 750}, {750, 765}}, true},
        MovesCase{"one coordinate 0 still counts as recorded", {{0, 1125}, {0, 1125}}, false},
        MovesCase{"and leaving it stops", {{0, 1125}, {15, 1125}}, true},
        MovesCase{"back to (0, 0) is a departure", {{1500, 1500}, {0, 0}}, true},
        MovesCase{"halves round to even: 100.5 and 100.4 are both 100", {{100.5F, 30}, {100.4F, 30}}, false},
        MovesCase{"halves round to even: 101.5 is 102, not 101", {{101.5F, 30}, {101.4F, 30}}, true}),
    testing_support::NamedByWhat{});

TEST(InputWatchTest, AClickStopsTheShow) {
    EXPECT_TRUE(stopRequestedAfter([](RecordingForm& form) { form.click(); }));
}

TEST(InputWatchTest, AnyKeyStopsTheShowModifiersIncluded) {
    for (const int keyCode : {65, 27, 16, 17, 18, 91}) {
        EXPECT_TRUE(stopRequestedAfter([&](RecordingForm& form) {
            form.keyDown(static_cast<platform::Integer>(keyCode), 1);
        })) << keyCode;
    }
}

// Without this case a SubWait that makes one pass whatever happens would satisfy the click and key
// tests.
TEST(InputWatchTest, NoInputNoStop) {
    EXPECT_FALSE(stopRequestedAfter([](RecordingForm&) {}));
}

}  // namespace
