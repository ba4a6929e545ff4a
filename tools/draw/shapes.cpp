#include "shapes.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace lumitrox::draw {
namespace {

// Enough pieces that a curve of this artwork's size stays within a small
// fraction of a pixel of the true curve.
constexpr int curve_pieces = 24;

Bounds bounds_of(const std::vector<Point>& points, double margin) {
    if (points.empty()) {
        throw std::invalid_argument{"shape needs at least one point"};
    }
    Bounds b{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const Point p : points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return {b.left - margin, b.top - margin, b.right + margin, b.bottom + margin};
}

double squared_distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0) {
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    }
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

}  // namespace

Shape rectangle(Bounds area) {
    return Shape{area, [](Point) { return true; }};
}

Shape ellipse(Point centre, double rx, double ry) {
    const Bounds b{centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry};
    return Shape{b, [centre, rx, ry](Point p) {
                     const double u = (p.x - centre.x) / rx;
                     const double v = (p.y - centre.y) / ry;
                     return u * u + v * v <= 1.0;
                 }};
}

Shape tilted_ellipse(Point centre, double along, double across, Point axis) {
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    const Point u{axis.x / length, axis.y / length};
    const double half_width = std::sqrt(along * along * u.x * u.x + across * across * u.y * u.y);
    const double half_height = std::sqrt(along * along * u.y * u.y + across * across * u.x * u.x);
    const Bounds b{centre.x - half_width, centre.y - half_height, centre.x + half_width, centre.y + half_height};
    return Shape{b, [centre, along, across, u](Point p) {
                     const double dx = p.x - centre.x;
                     const double dy = p.y - centre.y;
                     const double a = (dx * u.x + dy * u.y) / along;
                     const double c = (dy * u.x - dx * u.y) / across;
                     return a * a + c * c <= 1.0;
                 }};
}

Shape polygon(std::vector<Point> corners) {
    const Bounds b = bounds_of(corners, 0.0);
    return Shape{b, [corners = std::move(corners)](Point p) {
                     bool inside = false;
                     for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                         const Point a = corners[i];
                         const Point c = corners[j];
                         if ((a.y > p.y) != (c.y > p.y) && p.x < (c.x - a.x) * (p.y - a.y) / (c.y - a.y) + a.x) {
                             inside = !inside;
                         }
                     }
                     return inside;
                 }};
}

Shape stroke(std::vector<Point> line, double width) {
    const double radius = width / 2.0;
    const Bounds b = bounds_of(line, radius);
    return Shape{b, [line = std::move(line), r2 = radius * radius](Point p) {
                     if (line.size() == 1) {
                         return squared_distance_to_segment(p, line.front(), line.front()) <= r2;
                     }
                     for (std::size_t i = 1; i < line.size(); ++i) {
                         if (squared_distance_to_segment(p, line[i - 1], line[i]) <= r2) {
                             return true;
                         }
                     }
                     return false;
                 }};
}

Shape intersection(Shape a, Shape b) {
    const Bounds ab = a.bounds();
    const Bounds bb = b.bounds();
    const Bounds both{std::max(ab.left, bb.left), std::max(ab.top, bb.top), std::min(ab.right, bb.right),
                      std::min(ab.bottom, bb.bottom)};
    return Shape{both, [a = std::move(a), b = std::move(b)](Point p) { return a.contains(p) && b.contains(p); }};
}

Shape difference(Shape a, Shape b) {
    const Bounds ab = a.bounds();
    return Shape{ab, [a = std::move(a), b = std::move(b)](Point p) { return a.contains(p) && !b.contains(p); }};
}

Path::Path(Point start) : points_{start} {}

Path& Path::line_to(Point end) {
    points_.push_back(end);
    return *this;
}

Path& Path::quad_to(Point control, Point end) {
    const Point start = points_.back();
    for (int i = 1; i <= curve_pieces; ++i) {
        const double t = static_cast<double>(i) / curve_pieces;
        const double s = 1.0 - t;
        points_.push_back({s * s * start.x + 2.0 * s * t * control.x + t * t * end.x,
                           s * s * start.y + 2.0 * s * t * control.y + t * t * end.y});
    }
    return *this;
}

Path& Path::cubic_to(Point control1, Point control2, Point end) {
    const Point start = points_.back();
    for (int i = 1; i <= curve_pieces; ++i) {
        const double t = static_cast<double>(i) / curve_pieces;
        const double s = 1.0 - t;
        const double w0 = s * s * s;
        const double w1 = 3.0 * s * s * t;
        const double w2 = 3.0 * s * t * t;
        const double w3 = t * t * t;
        points_.push_back({w0 * start.x + w1 * control1.x + w2 * control2.x + w3 * end.x,
                           w0 * start.y + w1 * control1.y + w2 * control2.y + w3 * end.y});
    }
    return *this;
}

}  // namespace lumitrox::draw
