// The monitors named to the window manager as the full-screen window's four edges: the window
// then spans from the top monitor's top to the bottom one's bottom and from the left one's left
// to the right one's right, which must be the whole desk however the monitors stand.
#include "platform/fltk/x11/monitor_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::fltk::EdgeMonitors;
using platform::fltk::MonitorBox;

struct Arrangement {
    std::string name;
    std::vector<MonitorBox> monitors;  // in the server's Xinerama order
    EdgeMonitors edges;
};

void PrintTo(const Arrangement& arrangement, std::ostream* out) { *out << arrangement.name; }

const std::vector<Arrangement> arrangements{
    {"OneMonitor", {{0, 0, 1024, 768}}, {.top = 0, .bottom = 0, .left = 0, .right = 0}},
    {"SideBySide", {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}, {.top = 0, .bottom = 0, .left = 0, .right = 1}},
    // A wide monitor left of a narrower one: the right edge is the second's, not the wider's.
    {"WideBesideNarrow", {{0, 0, 1920, 1080}, {1920, 0, 1024, 768}}, {.top = 0, .bottom = 0, .left = 0, .right = 1}},
    // A tall monitor above a short one: the bottom edge is the lower one's, not the taller's.
    {"TallAboveShort", {{0, 0, 1280, 1024}, {0, 1024, 1280, 720}}, {.top = 0, .bottom = 1, .left = 0, .right = 0}},
    {"StackedSmallerBelow", {{0, 0, 1280, 800}, {0, 800, 1024, 768}}, {.top = 0, .bottom = 1, .left = 0, .right = 0}},
    {"StackedSmallerAboveAndInset",
     {{128, 0, 1024, 768}, {0, 768, 1920, 1080}},
     {.top = 0, .bottom = 1, .left = 1, .right = 1}},
    {"PrimaryBelowTheOther", {{0, 768, 1280, 720}, {0, 0, 1024, 768}}, {.top = 1, .bottom = 0, .left = 0, .right = 0}},
    {"ThreeInAnL",
     {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}, {0, 768, 1024, 600}},
     {.top = 0, .bottom = 2, .left = 0, .right = 1}},
    {"LeftOfTheOriginAsXineramaAllows",
     {{0, 0, 1024, 768}, {-1280, -200, 1280, 1024}},
     {.top = 1, .bottom = 1, .left = 1, .right = 0}},
};

class MonitorEdges : public testing::TestWithParam<Arrangement> {};

TEST_P(MonitorEdges, NameTheMonitorsThatReachFurthestAtEachEdge) {
    EXPECT_EQ(platform::fltk::edgeMonitors(GetParam().monitors), GetParam().edges);
}

// The box the window manager spans from those monitors is the whole desk: every monitor in it.
TEST_P(MonitorEdges, SpanABoxThatHoldsEveryMonitor) {
    const auto& monitors = GetParam().monitors;
    const EdgeMonitors edges = platform::fltk::edgeMonitors(monitors);
    const auto at = [&monitors](long index) { return monitors.at(static_cast<std::size_t>(index)); };
    const int top = at(edges.top).top;
    const int bottom = at(edges.bottom).top + at(edges.bottom).height;
    const int left = at(edges.left).left;
    const int right = at(edges.right).left + at(edges.right).width;
    for (const MonitorBox& monitor : monitors) {
        EXPECT_LE(top, monitor.top);
        EXPECT_GE(bottom, monitor.top + monitor.height);
        EXPECT_LE(left, monitor.left);
        EXPECT_GE(right, monitor.left + monitor.width);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, MonitorEdges, testing::ValuesIn(arrangements),
                         [](const testing::TestParamInfo<Arrangement>& info) { return info.param.name; });

TEST(MonitorEdgesOfNone, AreAllTheFirst) { EXPECT_EQ(platform::fltk::edgeMonitors({}), EdgeMonitors{}); }

}  // namespace
