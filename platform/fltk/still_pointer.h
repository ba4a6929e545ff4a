// Tells the user's pointer moves from the positions a window system reports of a pointer that
// did not move. Two kinds come to a window that covers the desk:
// - Our own window moved or grew under the still pointer (a compositor that first tiles it,
//   then makes it full screen): the position in the window changes, the one on the root not.
// - XWayland derives root positions from the compositor's position in the window and the
//   window's place as XWayland has it; while the window moves, the compositor's figure may be
//   for the old place and XWayland's for the new one (or the other way round), so the root
//   position jumps by the window's move while the position in the window stays.
// Either way each report keeps one of the two positions of an earlier report of the still
// pointer, while a real move changes both. And XWayland learns where the pointer is only when
// the compositor moves it into one of XWayland's windows: until then it reports the place it
// last knew, which is no report of the pointer at all.
#pragma once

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
    // The window was mapped; an XWayland that waits for the compositor to give the window the
    // pointer does not know yet where the pointer is.
    void windowMapped(bool serverKnowsPointer) { placed_ = serverKnowsPointer; }
    // The server reported a pointer motion over the window: from now on it knows the place.
    void serverPlacedPointer() { placed_ = true; }
    // Whether the report is for the form: the first report of a placed pointer, or one that
    // keeps neither position of any report since the pointer last moved.
    [[nodiscard]] bool isNews(const PointerReport& report);

private:
    [[nodiscard]] bool keepsAPositionOfTheStill(const PointerReport& report) const;

    bool placed_ = true;
    bool anyTaken_ = false;
    std::vector<PointerReport> still_;  // every report since the pointer last moved
};

}  // namespace platform::fltk
