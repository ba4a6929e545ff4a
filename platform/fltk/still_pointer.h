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
// knew. A compositor gives a window it manages the pointer at the window's map (sway) or at the
// pointer's next move (KWin), so there only the device's own motion, which the server hands out
// apart from the pointer's place, tells a move; a window that follows it takes the first report,
// whatever it says, for the resting place, and later ones only along with a device motion. An
// override-redirect window gets the pointer only with a move, whose motion the compositor may
// send to the window the pointer left: there a new place is a move.
#pragma once

#include <optional>
#include <vector>

#include "platform/form_core.h"

namespace platform::fltk {

struct PointerReport {
    Point inWindow;
    Point onRoot;
    friend bool operator==(const PointerReport&, const PointerReport&) = default;
};

class StillPointer {
public:
    // Whether from now on a report after the first is news only along with a motion of the
    // device.
    void followDeviceMoves(bool follow) { following_ = follow; }
    // The device moved: the latest report held back for want of such a motion, if any, is news
    // now, and so is the next report that is not of the still pointer. XWayland tells the
    // device's motion before the place it moves the pointer to (sway) or after it (KWin).
    [[nodiscard]] std::optional<PointerReport> deviceMoved();
    // Whether the report is for the form: the first report, or one that keeps neither position
    // of any report since the pointer last moved (and comes with a motion of the device, for a
    // window that follows the device).
    [[nodiscard]] bool isNews(const PointerReport& report);

private:
    [[nodiscard]] bool keepsAPositionOfTheStill(const PointerReport& report) const;
    void take(const PointerReport& report);

    bool following_ = false;
    bool anyTaken_ = false;
    bool deviceMoved_ = false;                     // since the last report taken, or with it
    std::optional<PointerReport> awaitingDevice_;  // the latest report held back for want of it
    std::vector<PointerReport> still_;             // every report since the pointer last moved
};

}  // namespace platform::fltk
