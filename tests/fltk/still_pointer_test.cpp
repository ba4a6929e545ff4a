// Which pointer reports reach the form: the sequences below are those that a plain X server and
// XWayland under sway and KWin sent to the saver window, event by event (FLTK's own repeats of
// the last place among them), with relative and absolute pointers.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/still_pointer.h"

namespace {

using platform::fltk::PointerReport;
using platform::fltk::StillPointer;

// One step: a report of the pointer (its place in the window, then on the root, at a time of
// the X server's in milliseconds), whether it reaches the form, and where the form hears that
// its move began, if anywhere; or the pointing device's own motion, as the server's raw events
// tell it (by an amount, or for an absolute device to a place on the root), and the report it
// releases to the form, if any.
struct Step {
    enum class Kind { report, deviceMoved, deviceMovedTo, pointerOffered, windowChanged } kind = Kind::report;
    PointerReport report{};
    bool news = false;
    platform::fltk::ServerTime at = 0;
    platform::Point to{};
    platform::Point by{};
    std::optional<PointerReport> began;
};

Step report(int x, int y, int rootX, int rootY, bool news, platform::fltk::ServerTime at = 0) {
    return {
        .kind = Step::Kind::report, .report = {.inWindow = {x, y}, .onRoot = {rootX, rootY}}, .news = news, .at = at};
}
const Step moved{.kind = Step::Kind::deviceMoved};
Step movedBy(int x, int y) { return {.kind = Step::Kind::deviceMoved, .by = {x, y}}; }
Step moveFrom(int x, int y, int rootX, int rootY, Step step) {
    step.began = PointerReport{.inWindow = {x, y}, .onRoot = {rootX, rootY}};
    return step;
}
Step movedReleasing(int x, int y, int rootX, int rootY) {
    return {.kind = Step::Kind::deviceMoved, .report = {.inWindow = {x, y}, .onRoot = {rootX, rootY}}, .news = true};
}
Step offered(platform::fltk::ServerTime at) { return {.kind = Step::Kind::pointerOffered, .at = at}; }
const Step windowChanged{.kind = Step::Kind::windowChanged};
Step movedTo(int rootX, int rootY) { return {.kind = Step::Kind::deviceMovedTo, .to = {rootX, rootY}}; }
Step movedToReleasing(int rootX, int rootY, int x, int y, int heldRootX, int heldRootY) {
    return {.kind = Step::Kind::deviceMovedTo,
            .report = {.inWindow = {x, y}, .onRoot = {heldRootX, heldRootY}},
            .news = true,
            .to = {rootX, rootY}};
}

struct Sequence {
    std::string_view name;
    bool followsDevice = false;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class StillPointerSequence : public testing::TestWithParam<Sequence> {};

TEST_P(StillPointerSequence, only_real_moves_and_the_first_report_reach_the_form) {
    StillPointer still;
    still.followDeviceMoves(GetParam().followsDevice);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        if (step.kind == Step::Kind::pointerOffered) {
            still.pointerOffered(step.at);
        } else if (step.kind == Step::Kind::windowChanged) {
            still.windowChanged();
        } else if (step.kind != Step::Kind::report) {
            const auto released =
                step.kind == Step::Kind::deviceMoved ? still.deviceMoved(step.by) : still.deviceMovedTo(step.to);
            EXPECT_EQ(released.has_value(), step.news) << "step " << index << ": the device's motion";
            if (released && step.news) {
                EXPECT_EQ(*released, step.report) << "step " << index << ": the report released";
            }
        } else {
            EXPECT_EQ(still.isNews(step.report, step.at), step.news)
                << "step " << index << ": " << step.report.inWindow.x << "," << step.report.inWindow.y << " on root "
                << step.report.onRoot.x << "," << step.report.onRoot.y << " at " << step.at;
            EXPECT_EQ(still.moveBegan(), step.began) << "step " << index << ": where the move began";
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
                 false,
                 {report(60, 708, 60, 708, true), report(60, 708, 60, 708, false), report(400, 300, 400, 300, true),
                  report(401, 300, 401, 300, true), report(60, 708, 60, 708, true)}},
        // A window manager moves our window under the still pointer: the place in the window
        // changes, the one on the root not. A move after it still counts.
        Sequence{"x_window_moved_under_a_still_pointer",
                 false,
                 {report(512, 384, 512, 384, true), report(510, 359, 512, 384, false),
                  report(512, 384, 512, 384, false), report(519, 389, 519, 389, true)}},
        // A window sway manages: XWayland's enter is at the place it last saw the pointer,
        // then the compositor puts the pointer where it rests, 5 ms later, with no device
        // motion. The device's motion of the user's move comes before its place, and lets out
        // the place held back: the move is news either way.
        Sequence{"xwayland_compositor_places_the_pointer_at_the_map",
                 true,
                 {report(512, 384, 512, 384, true, 0), report(200, 200, 200, 200, false, 5),
                  report(200, 200, 200, 200, false, 6), movedReleasing(200, 200, 200, 200),
                  report(207, 205, 207, 205, true, 2988), report(207, 205, 207, 205, false, 2990)}},
        // KWin gives the window the pointer only when it moves: the enter is all there is to
        // record, right or stale, and a mouse's move comes seconds later as a new place, its
        // device motion after it.
        Sequence{"xwayland_compositor_enters_at_the_first_move",
                 true,
                 {report(625, 493, 625, 493, true, 0), report(682, 528, 682, 528, true, 3000), moved,
                  report(682, 528, 682, 528, false, 3001), report(689, 533, 689, 533, true, 3100), moved}},
        // The window asks KWin, at its first pump, to give it the pointer: KWin's place for it
        // comes then, past the placing time after the enter, and is no move; a new place past
        // the placing time after the asking is one.
        Sequence{"xwayland_compositor_asked_for_the_pointer_after_the_enter",
                 true,
                 {report(512, 384, 512, 384, true, 0), offered(1500), report(300, 300, 300, 300, false, 1508),
                  report(307, 305, 307, 305, true, 2600)}},
        // The window may ask before it hears of the enter that came earlier.
        Sequence{"xwayland_compositor_asked_for_the_pointer_before_the_enter_is_heard",
                 true,
                 {offered(1500), report(512, 384, 512, 384, true, 0), report(300, 300, 300, 300, false, 1508),
                  report(307, 305, 307, 305, true, 2600)}},
        // An absolute pointer on KWin (a tablet, a remote desktop): the move that brings the
        // pointer in has no device motion at all; the next one has the place it moves to, before
        // the place itself.
        Sequence{"xwayland_absolute_pointer_moves_on_a_compositor_that_enters_at_the_first_move",
                 true,
                 {report(512, 384, 512, 384, true, 0), report(300, 300, 300, 300, true, 2991), movedTo(600, 400),
                  report(600, 400, 600, 400, true, 3695), movedTo(600, 400), report(600, 400, 600, 400, false, 3696)}},
        // A stroke of an absolute pointer as the show appears: its first place may be the
        // compositor's placing, but the next comes with the device's motion to another place,
        // which lets out the first.
        Sequence{"xwayland_absolute_stroke_while_the_window_appears",
                 true,
                 {report(512, 384, 512, 384, true, 0), report(300, 300, 300, 300, false, 400),
                  movedToReleasing(310, 305, 300, 300, 300, 300), report(310, 305, 310, 305, true, 410)}},
        // The compositor's word of where a still pointer rests, as an absolute device's motion
        // to that place (an earlier window's leftover motion), is no move, held back or not;
        // a motion to another place is one.
        Sequence{"xwayland_absolute_motion_to_the_resting_place_is_no_move",
                 true,
                 {report(512, 384, 512, 384, true, 0), report(200, 200, 200, 200, false, 5), movedTo(200, 200),
                  report(200, 200, 200, 200, false, 2000), movedTo(200, 200),
                  movedToReleasing(250, 260, 200, 200, 200, 200), report(250, 260, 250, 260, true, 2001)}},
        // Mutter with two monitors, one above the other: the pointer came down from the top one
        // onto the lower one, where no X window was, so XWayland's enter is at the top-left
        // corner where it last saw the pointer, and Mutter never places it; the user's move, 4 s
        // on, is a motion of the relative device and then its place. The move began where the
        // place less the motion is, on the lower monitor: the form hears that first, as the
        // corner's place is no place of the pointer's it can record.
        Sequence{"xwayland_stale_enter_then_a_move_from_elsewhere",
                 true,
                 {report(0, 0, 0, 0, true, 5052787), report(0, 0, 0, 0, false, 5052787), movedBy(-33, -33),
                  moveFrom(33, 833, 33, 833, report(0, 800, 0, 800, true, 5056899)),
                  report(0, 800, 0, 800, false, 5056899)}},
        // The same move up from a pointer whose enter told its resting place: the move began
        // there, which the form knows already.
        Sequence{"xwayland_move_from_the_place_the_enter_told",
                 true,
                 {report(40, 840, 40, 840, true, 5044048), movedBy(-33, -33), report(7, 807, 7, 807, true, 5044251),
                  movedBy(33, -767), report(40, 40, 40, 40, true, 5048145)}},
        // Mutter on a busy machine stretches the window over a monitor added during the show
        // and only then places the still pointer, at its real place, 2.9 s after the stale
        // enter: no move, nor a repeat of it; a place in the placing time after the change's
        // first report is the compositor's too, a later one is a move.
        Sequence{"xwayland_compositor_places_the_pointer_after_the_window_grew",
                 true,
                 {report(1152, 400, 1152, 400, true, 0), windowChanged, report(0, 0, 0, 0, false, 2949),
                  report(0, 0, 0, 0, false, 2949), report(3, 2, 3, 2, false, 3400), report(9, 6, 9, 6, true, 4000)}},
        // A change of the window long before a new place does not make that place the
        // compositor's: the placing time runs from the first report after the change.
        Sequence{"xwayland_a_move_long_after_the_window_changed",
                 true,
                 {report(512, 384, 512, 384, true, 0), windowChanged, report(512, 384, 512, 384, false, 100),
                  report(519, 389, 519, 389, true, 3000)}},
        // The server's clock wraps around between the enter and the compositor's placing.
        Sequence{"xwayland_placing_time_across_the_clock_wrapping_around",
                 true,
                 {report(512, 384, 512, 384, true, 0xFFFFFF00), report(200, 200, 200, 200, false, 0x100),
                  report(207, 205, 207, 205, true, 0x500)}},
        // The first stroke as the show appears: the stroke's motions come in one batch with the
        // enter and the compositor's placing, and FLTK hands on only the last place; a motion
        // before the enter tells nothing.
        Sequence{
            "xwayland_stroke_while_the_window_appears",
            true,
            {moved, report(512, 384, 512, 384, true, 0), moved, moved, moved, report(209, 206, 209, 206, true, 5)}},
        // sway tiles the window first (at 2,25), then makes it full screen; XWayland mixes the
        // compositor's place in the window for the tiled window with the full-screen window's
        // place, and the reverse; no device moved.
        Sequence{"xwayland_tiled_first_then_full_screen",
                 true,
                 {report(517, 364, 519, 389, true, 0), report(517, 364, 517, 364, false, 3),
                  report(519, 389, 519, 389, false, 4), moved, report(526, 394, 526, 394, true, 3000)}},
        // Only the latest report held back is released, and once; its place is then the still
        // pointer's.
        Sequence{"xwayland_one_release_for_the_latest_place",
                 true,
                 {report(100, 100, 100, 100, true, 0), report(300, 200, 300, 200, false, 10),
                  report(310, 205, 310, 205, false, 20), movedReleasing(310, 205, 310, 205), moved,
                  report(310, 205, 310, 205, false, 30)}},
        // An override-redirect window does not follow the device: the compositor tells the
        // first move's place alone, and it is news.
        Sequence{"xwayland_override_redirect_takes_a_new_place_for_a_move",
                 false,
                 {report(512, 384, 512, 384, true), report(207, 205, 207, 205, true), moved,
                  report(214, 210, 214, 210, true)}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string{info.param.name}; });

}  // namespace
