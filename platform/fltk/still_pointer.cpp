#include "platform/fltk/still_pointer.h"

#include <algorithm>
#include <utility>

namespace platform::fltk {

std::optional<PointerReport> StillPointer::deviceMoved() {
    const std::optional<PointerReport> released = std::exchange(awaitingDevice_, std::nullopt);
    if (released) take(*released);
    deviceMoved_ = true;
    return released;
}

bool StillPointer::isNews(const PointerReport& report) {
    if (anyTaken_ && keepsAPositionOfTheStill(report)) {
        if (std::ranges::find(still_, report) == still_.end()) still_.push_back(report);
        return false;
    }
    if (anyTaken_ && following_ && !deviceMoved_) {
        awaitingDevice_ = report;
        return false;
    }
    take(report);
    return true;
}

bool StillPointer::keepsAPositionOfTheStill(const PointerReport& report) const {
    return std::ranges::any_of(still_, [&](const PointerReport& still) {
        return still.inWindow == report.inWindow || still.onRoot == report.onRoot;
    });
}

void StillPointer::take(const PointerReport& report) {
    still_.assign({report});
    anyTaken_ = true;
    deviceMoved_ = false;
    awaitingDevice_.reset();
}

}  // namespace platform::fltk
