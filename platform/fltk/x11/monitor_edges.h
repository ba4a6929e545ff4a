// Which monitors stand at the desk's four edges: what a window manager that spans a full-screen
// window over several monitors (_NET_WM_FULLSCREEN_MONITORS) is told, as the monitors' indexes
// in the server's Xinerama order. The window then covers the box from the top monitor's top to
// the bottom one's bottom and from the left one's left to the right one's right, so each edge is
// that of the monitor that reaches furthest out, whatever their sizes and however they stand.
#pragma once

#include <span>

namespace platform::fltk {

struct MonitorBox {
    int left = 0;  // pixels on the root window
    int top = 0;
    int width = 0;
    int height = 0;
};

struct EdgeMonitors {
    long top = 0;
    long bottom = 0;
    long left = 0;
    long right = 0;

    friend bool operator==(const EdgeMonitors&, const EdgeMonitors&) = default;
};

// The first monitor of those that reach furthest at each edge; all 0 for none.
[[nodiscard]] EdgeMonitors edgeMonitors(std::span<const MonitorBox> monitors);

}  // namespace platform::fltk
