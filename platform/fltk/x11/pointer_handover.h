// Handing a still pointer to the show's new full-screen window on KWin through XWayland. KWin
// looks for the window under the pointer only when the pointer moves, when it restacks its
// windows, when one is minimised or restored, or when the virtual desktop changes, and it passes
// over a window it has not drawn yet; a window mapped under a still pointer is drawn only after
// KWin has stacked it, so KWin keeps the pointer, and its arrow, until the next move. The
// pointer image of an XWayland window (the show's invisible one) shows only while KWin has
// given the window the pointer.
#pragma once

#include <chrono>
#include <optional>

#include "platform/fltk/still_pointer.h"

namespace platform::fltk {

class PointerHandover {
public:
    // Whether the window manager is KWin, the only one that needs it.
    [[nodiscard]] static bool needed();

    // At a pump of a shown window: has KWin restack its windows at the first pump, and again
    // each tenth of a second or more after it until half a second has gone, since the window
    // cannot tell when KWin has its drawing; each restacking gives the pointer to the window
    // under it. The X server's time of a restacking asked for now.
    [[nodiscard]] std::optional<ServerTime> atPump();

private:
    std::optional<std::chrono::steady_clock::time_point> first_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace platform::fltk
