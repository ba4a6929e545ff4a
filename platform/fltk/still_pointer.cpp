#include "platform/fltk/still_pointer.h"

#include <algorithm>
#include <utility>

namespace platform::fltk {

std::optional<PointerReport> StillPointer::deviceMoved() {
    const std::optional<PointerReport> released = std::exchange(awaitingDevice_, std::nullopt);
    deviceMoved_ = true;
    return released;
}

std::optional<PointerReport> StillPointer::deviceMovedTo(Point onRoot) {
    const auto here = [&](const PointerReport& report) { return report.onRoot == onRoot; };
    if (std::ranges::any_of(still_, here)) return std::nullopt;
    return deviceMoved();
}

bool StillPointer::isNews(const PointerReport& report, ServerTime at) {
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
    take(report);
    return true;
}

void StillPointer::pointerOffered(ServerTime at) { offered_ = at; }

bool StillPointer::keepsAPositionOfTheStill(const PointerReport& report) const {
    return std::ranges::any_of(still_, [&](const PointerReport& still) {
        return still.inWindow == report.inWindow || still.onRoot == report.onRoot;
    });
}

// Unsigned, so that the server's clock may wrap around in between.
bool StillPointer::mayBeTheCompositorsPlacing(ServerTime at) const {
    const auto within = [&](ServerTime since) { return static_cast<ServerTime>(at - since) < placingTime; };
    return within(entered_) || (offered_ && within(*offered_));
}

void StillPointer::take(const PointerReport& report) {
    still_.assign({report});
    anyTaken_ = true;
    deviceMoved_ = false;
    awaitingDevice_.reset();
}

}  // namespace platform::fltk
