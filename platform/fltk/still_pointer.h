// Tells the user's pointer moves from the positions a window system reports of a pointer that
// did not move. Two kinds come to a window that covers the desk:
// - Our own window moved or grew under the still pointer (a compositor that first tiles it,
//   then makes it full screen): the position in the window changes, the one on the root not.
// - XWayland derives root positions from the compositor's position in the window and the
//   window's place as XWayland has it; while the window moves, the compositor's figure may be
//   for the old place and XWayland's for the new one (or the other way round), so the root
//   position jumps by the window's move while the position in the window stays.
// Either way each report keeps one of the two positions of an earlier report of the still
// pointer, while a real move changes both.
//
// XWayland also reports a pointer that never moved: it learns where the pointer is only when
// the compositor gives one of its windows the pointer, and until then reports the place it last
// knew. A compositor gives a window it manages the pointer at the window's map (sway, Mutter),
// within a few milliseconds of the pointer's entry, or only at the pointer's next move (KWin),
// which then comes as a new place with no motion of the device at all, whatever the device,
// or at a restacking of its windows that the window asks for.
// So a window that follows the device takes the first report, whatever it says, for the
// resting place, and a new place in the compositor's placing time after it for the resting
// place again, unless a motion of the device comes with it; after that time a new place is a
// move. A motion of the device is relative (a mouse: XWayland's relative pointer) or a place
// (an absolute pointer: a virtual machine's tablet, a remote desktop, a pen): a place that is
// one of the still pointer's is the compositor's word of where the pointer rests, no move.
// An override-redirect window gets the pointer only with a move, whose motion the compositor
// may send to the window the pointer left: there a new place is a move at any time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/form_core.h"

namespace platform::fltk {

struct PointerReport {
    Point inWindow;
    Point onRoot;
    friend bool operator==(const PointerReport&, const PointerReport&) = default;
};

// The X server's time of an event, in milliseconds; it wraps around after 49 days.
using ServerTime = std::uint32_t;

class StillPointer {
public:
    // How long after the pointer's entry a compositor may still place a still pointer: sway and
    // Mutter do within milliseconds of the map; the rest is room for a busy machine.
    static constexpr ServerTime placingTime = 1000;

    // Whether from now on a report after the first is news only along with a motion of the
    // device, or once the compositor's placing time is over.
    void followDeviceMoves(bool follow) { following_ = follow; }
    // The device moved, by an amount: the latest report held back for want of such a motion,
    // if any, is news now, and so is the next report that is not of the still pointer. XWayland
    // tells the device's motion before the place it moves the pointer to (sway) or after it
    // (KWin).
    [[nodiscard]] std::optional<PointerReport> deviceMoved(Point by = {});
    // An absolute device moved to that place on the root: as deviceMoved, unless the place is
    // one of the still pointer's (held back or not), which the compositor may repeat.
    [[nodiscard]] std::optional<PointerReport> deviceMovedTo(Point onRoot);
    // Whether the report, made at that time, is for the form: the first report, or one that
    // keeps neither position of any report since the pointer last moved (and, for a window that
    // follows the device, comes with a motion of the device or after the compositor's placing
    // time).
    [[nodiscard]] bool isNews(const PointerReport& report, ServerTime at);
    // The compositor was asked, at that time, to give the window the pointer where it rests
    // (KWin, see PointerHandover): a new place in the placing time after it is its word again.
    void pointerOffered(ServerTime at);
    // The window moved or changed its size (Mutter stretches it over a monitor added): the
    // compositor places the still pointer in it again, as at its entry, however long after the
    // entry that comes on a busy machine. The placing time starts again at the next report.
    void windowChanged() { changed_ = true; }
    // Where the move of the latest report that was news began, if the device's motion tells it
    // and no report of the still pointer has it: XWayland reports the place it last knew until
    // the compositor moves the pointer into one of its windows, and a compositor that does not
    // (Mutter, for a pointer that came from a monitor with no X window over it) leaves a stale
    // place for the pointer's resting place. The form hears it before the move, as the pointer's
    // place when it began to move.
    [[nodiscard]] const std::optional<PointerReport>& moveBegan() const { return moveBegan_; }

private:
    [[nodiscard]] bool keepsAPositionOfTheStill(const PointerReport& report) const;
    [[nodiscard]] std::optional<PointerReport> whereTheMoveBegan(const PointerReport& report) const;
    [[nodiscard]] bool mayBeTheCompositorsPlacing(ServerTime at) const;
    void take(const PointerReport& report);

    bool following_ = false;
    bool anyTaken_ = false;
    ServerTime entered_ = 0;                       // the time of the first report
    std::optional<ServerTime> offered_;            // the latest time the window asked for the pointer
    bool changed_ = false;                         // the window's place or size, since the last report
    std::optional<ServerTime> placedAgain_;        // the first report after the latest such change
    bool deviceMoved_ = false;                     // since the last report taken, or with it
    Point movedBy_{};                              // by the relative device, since then
    std::optional<PointerReport> moveBegan_;       // of the latest report that was news
    std::optional<PointerReport> awaitingDevice_;  // the latest placing, until a device motion
    std::vector<PointerReport> still_;             // every report since the pointer last moved
};

}  // namespace platform::fltk
