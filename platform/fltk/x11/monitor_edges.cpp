#include "platform/fltk/x11/monitor_edges.h"

#include <algorithm>

namespace platform::fltk {
namespace {

int bottomOf(const MonitorBox& monitor) { return monitor.top + monitor.height; }
int rightOf(const MonitorBox& monitor) { return monitor.left + monitor.width; }

}  // namespace

EdgeMonitors edgeMonitors(std::span<const MonitorBox> monitors) {
    if (monitors.empty()) return {};
    const auto indexOf = [&monitors](auto found) { return static_cast<long>(found - monitors.begin()); };
    return {
        .top = indexOf(std::ranges::min_element(monitors, {}, &MonitorBox::top)),
        .bottom = indexOf(std::ranges::max_element(monitors, {}, bottomOf)),
        .left = indexOf(std::ranges::min_element(monitors, {}, &MonitorBox::left)),
        .right = indexOf(std::ranges::max_element(monitors, {}, rightOf)),
    };
}

}  // namespace platform::fltk
