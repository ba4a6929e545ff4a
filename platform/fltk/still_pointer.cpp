#include "platform/fltk/still_pointer.h"

#include <algorithm>
#include <utility>

namespace platform::fltk {

std::optional<PointerReport> StillPointer::deviceMoved(Point by) {
    const std::optional<PointerReport> released = std::exchange(awaitingDevice_, std::nullopt);
    deviceMoved_ = true;
    movedBy_ = {movedBy_.x + by.x, movedBy_.y + by.y};
    return released;
}

std::optional<PointerReport> StillPointer::deviceMovedTo(Point onRoot) {
    const auto here = [&](const PointerReport& report) { return report.onRoot == onRoot; };
    if (std::ranges::any_of(still_, here)) return std::nullopt;
    return deviceMoved();
}

bool StillPointer::isNews(const PointerReport& report, ServerTime at) {
    moveBegan_.reset();
    if (std::exchange(changed_, false)) placedAgain_ = at;
    if (!anyTaken_) {
        entered_ = at;
    } else if (keepsAPositionOfTheStill(report)) {
        if (std::ranges::find(still_, report) == still_.end()) still_.push_back(report);
        return false;
    } else if (following_ && !deviceMoved_ && mayBeTheCompositorsPlacing(at)) {
        take(report);
        awaitingDevice_ = report;
        return false;
    }
    if (anyTaken_) moveBegan_ = whereTheMoveBegan(report);
    take(report);
    return true;
}

void StillPointer::pointerOffered(ServerTime at) { offered_ = at; }

// The report less the relative device's motion since the last report taken: for a window that
// follows the device, once the device moved by some amount, and only where no report of the
// still pointer has that place.
std::optional<PointerReport> StillPointer::whereTheMoveBegan(const PointerReport& report) const {
    if (!following_ || movedBy_ == Point{}) return std::nullopt;
    const auto less = [&](Point place) { return Point{place.x - movedBy_.x, place.y - movedBy_.y}; };
    const PointerReport began{.inWindow = less(report.inWindow), .onRoot = less(report.onRoot)};
    if (keepsAPositionOfTheStill(began)) return std::nullopt;
    return began;
}

bool StillPointer::keepsAPositionOfTheStill(const PointerReport& report) const {
    return std::ranges::any_of(still_, [&](const PointerReport& still) {
        return still.inWindow == report.inWindow || still.onRoot == report.onRoot;
    });
}

// Unsigned, so that the server's clock may wrap around in between.
bool StillPointer::mayBeTheCompositorsPlacing(ServerTime at) const {
    const auto within = [&](ServerTime since) { return static_cast<ServerTime>(at - since) < placingTime; };
    return within(entered_) || (offered_ && within(*offered_)) || (placedAgain_ && within(*placedAgain_));
}

void StillPointer::take(const PointerReport& report) {
    still_.assign({report});
    anyTaken_ = true;
    deviceMoved_ = false;
    movedBy_ = {};
    awaitingDevice_.reset();
}

}  // namespace platform::fltk
