// The few things FLTK leaves to Xlib. Kept apart because X's headers define macros (None,
// True, False) that collide with ordinary names elsewhere.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Sends pending drawing to the X server and waits until it has been done.
void drawNow();
// Waits, a bounded time, until the server shows a window that was just mapped.
void waitUntilViewable(Fl_Window& window);

// What a window manager is told about a framed top-level window: which frame, which title-bar
// buttons, and whether the task bar lists it.
struct WindowDecorations {
    bool sizable = true;
    bool dialog = false;
    bool closeBox = true;
    bool minimizeBox = true;
    bool maximizeBox = true;
    bool inTaskbar = true;
};

// The window manager's frame around the inner area, in pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The frame that the running window manager would put around a window so decorated, asked
// before any such window is mapped; all zero when no window manager answers in time.
FrameExtents frameExtentsFor(const WindowDecorations& decorations, int width, int height);

// Shows a window that has not been shown yet as a child of another client's window, at the
// window's own place and size, selecting no input, so that clicks, keys and moves go on to the
// other client. It is never mapped anywhere else.
void showInside(Fl_Window& window, unsigned long parent);

// Shows a top-level window that has not been shown yet, its decorations described before the
// window manager can see it.
void showDecorated(Fl_Window& window, const WindowDecorations& decorations);

}  // namespace platform::fltk
