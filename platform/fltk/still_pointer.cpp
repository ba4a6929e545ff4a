#include "platform/fltk/still_pointer.h"

#include <algorithm>

namespace platform::fltk {

bool StillPointer::isNews(const PointerReport& report) {
    // The server's own leftovers count among the still pointer's reports: a compositor's later
    // figures may keep one of their positions.
    if (!placed_ || (anyTaken_ && keepsAPositionOfTheStill(report))) {
        if (std::ranges::find(still_, report) == still_.end()) still_.push_back(report);
        return false;
    }
    if (anyTaken_) still_.clear();
    still_.push_back(report);
    anyTaken_ = true;
    return true;
}

bool StillPointer::keepsAPositionOfTheStill(const PointerReport& report) const {
    return std::ranges::any_of(still_, [&](const PointerReport& still) {
        return still.inWindow == report.inWindow || still.onRoot == report.onRoot;
    });
}

}  // namespace platform::fltk
