// Which pointer reports reach the form: the sequences below are those a headless sway with
// XWayland and a plain X server sent to the saver window, event by event.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/still_pointer.h"

namespace {

using platform::fltk::PointerReport;
using platform::fltk::StillPointer;

// One step: a report of the pointer (its place in the window, then on the root) and whether
// it reaches the form; or the window mapped; or the server's first real motion over it.
struct Step {
    enum class Kind { report, mappedOnX, mappedOnXWayland, placed } kind = Kind::report;
    PointerReport report{};
    bool news = false;
};

Step report(int x, int y, int rootX, int rootY, bool news) {
    return {.kind = Step::Kind::report, .report = {.inWindow = {x, y}, .onRoot = {rootX, rootY}}, .news = news};
}
const Step mappedOnX{.kind = Step::Kind::mappedOnX};
const Step mappedOnXWayland{.kind = Step::Kind::mappedOnXWayland};
const Step placed{.kind = Step::Kind::placed};

struct Sequence {
    std::string_view name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class StillPointerSequence : public testing::TestWithParam<Sequence> {};

TEST_P(StillPointerSequence, only_real_moves_and_the_first_placed_report_reach_the_form) {
    StillPointer still;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Kind::mappedOnX: still.windowMapped(true); break;
        case Step::Kind::mappedOnXWayland: still.windowMapped(false); break;
        case Step::Kind::placed: still.serverPlacedPointer(); break;
        case Step::Kind::report:
            EXPECT_EQ(still.isNews(step.report), step.news)
                << "step " << index << ": " << step.report.inWindow.x << "," << step.report.inWindow.y << " on root "
                << step.report.onRoot.x << "," << step.report.onRoot.y;
            break;
        }
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, StillPointerSequence,
    testing::Values(
        // Plain X: the pointer's place when the window appears is recorded; the first move
        // ends the show; moves go on reaching the form, and a return to an earlier place too.
        Sequence{"x_first_report_and_every_move",
                 {mappedOnX, report(60, 708, 60, 708, true), report(60, 708, 60, 708, false),
                  report(400, 300, 400, 300, true), report(401, 300, 401, 300, true), report(60, 708, 60, 708, true)}},
        // A window manager moves our window under the still pointer: the place in the window
        // changes, the one on the root not. A move after it still counts.
        Sequence{"x_window_moved_under_a_still_pointer",
                 {mappedOnX, report(512, 384, 512, 384, true), report(510, 359, 512, 384, false),
                  report(512, 384, 512, 384, false), report(519, 389, 519, 389, true)}},
        // sway tiles the window first (at 2,25), then makes it full screen; XWayland mixes the
        // compositor's place in the window for the tiled window with the full-screen window's
        // place, and the reverse.
        Sequence{
            "xwayland_tiled_first_then_full_screen",
            {mappedOnXWayland, report(517, 364, 519, 389, false), placed, report(517, 364, 519, 389, true),
             report(517, 364, 517, 364, false), report(519, 389, 519, 389, false), report(526, 394, 526, 394, true)}},
        Sequence{
            "xwayland_tiled_first_reported_the_other_way_round",
            {mappedOnXWayland, report(512, 384, 512, 384, false), placed, report(510, 359, 512, 384, true),
             report(512, 384, 514, 409, false), report(514, 409, 514, 409, false), report(521, 414, 521, 414, true)}},
        // The pointer rests away from where XWayland last saw it: XWayland's Enter is at its
        // old place, and the compositor's first motion puts it where it is.
        Sequence{"xwayland_pointer_resting_away_from_its_last_place",
                 {mappedOnXWayland, report(512, 384, 512, 384, false), report(512, 384, 512, 384, false), placed,
                  report(100, 100, 100, 100, true), report(107, 105, 107, 105, true)}},
        // XWayland already knew the place: the compositor's motion repeats it, and only it is
        // recorded.
        Sequence{"xwayland_pointer_where_it_last_saw_it",
                 {mappedOnXWayland, report(100, 100, 100, 100, false), placed, report(100, 100, 100, 100, true),
                  report(100, 100, 100, 100, false), report(107, 105, 107, 105, true)}},
        // Mapped again (a window manager that restarts): the record stays; XWayland's leftover
        // from before the compositor's motion is not news.
        Sequence{"xwayland_mapped_again_keeps_the_record",
                 {mappedOnXWayland, placed, report(100, 100, 100, 100, true), mappedOnXWayland,
                  report(300, 200, 300, 200, false), placed, report(100, 100, 100, 100, false),
                  report(101, 100, 101, 100, true)}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string{info.param.name}; });

}  // namespace
