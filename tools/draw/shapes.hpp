// Plane geometry for the artwork: regions that answer "is this point inside?",
// built from ellipses, polygons and thick strokes along Bézier paths.
// Only +, -, *, / and sqrt are used, so every result is exactly reproducible
// under IEEE arithmetic; the build also turns off FMA contraction.
#pragma once

#include <functional>
#include <vector>

namespace lumitrox::draw {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

[[nodiscard]] constexpr Point operator+(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }

struct Bounds {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    [[nodiscard]] bool contains(Point p) const noexcept {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
};

// A region with a bounding box, so that the rasteriser can skip far-away
// samples without running the exact test.
class Shape {
public:
    using Test = std::function<bool(Point)>;

    Shape(Bounds bounds, Test test) : bounds_{bounds}, test_{std::move(test)} {}

    [[nodiscard]] bool contains(Point p) const { return bounds_.contains(p) && test_(p); }
    [[nodiscard]] const Bounds& bounds() const noexcept { return bounds_; }

private:
    Bounds bounds_;
    Test test_;
};

[[nodiscard]] Shape rectangle(Bounds area);
[[nodiscard]] Shape ellipse(Point centre, double rx, double ry);
// An ellipse whose long half-axis `along` points in direction `axis`
// (any length); `across` is the other half-axis.
[[nodiscard]] Shape tilted_ellipse(Point centre, double along, double across, Point axis);
// Filled polygon by the even-odd rule; the last corner joins the first.
[[nodiscard]] Shape polygon(std::vector<Point> corners);
// A line of the given width along a polyline, with round ends and joints.
[[nodiscard]] Shape stroke(std::vector<Point> line, double width);
[[nodiscard]] Shape intersection(Shape a, Shape b);
[[nodiscard]] Shape difference(Shape a, Shape b);

// Builds a polyline from lines and Bézier segments, each curve flattened
// into a fixed number of pieces so the result never depends on tolerances.
class Path {
public:
    explicit Path(Point start);

    Path& line_to(Point end);
    Path& quad_to(Point control, Point end);
    Path& cubic_to(Point control1, Point control2, Point end);

    [[nodiscard]] const std::vector<Point>& points() const noexcept { return points_; }

private:
    std::vector<Point> points_;
};

}  // namespace lumitrox::draw
