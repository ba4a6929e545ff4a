#include "character.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace lumitrox::draw {
namespace {

constexpr double outline = 1.8;     // brown contour around every body part
constexpr double centre_x = 98.5;   // axis of symmetry: the middle of column 98
constexpr Point light{-5.0, -6.0};  // shade is what a part hides when moved toward the light
constexpr double head_lift = 6.0;   // how far pose B raises the head

Point mirrored(Point p) { return {2.0 * centre_x - p.x, p.y}; }

// The same direction seen in the mirror.
Point flipped(Point direction) { return {-direction.x, direction.y}; }

std::vector<Point> mirrored(const std::vector<Point>& points) {
    std::vector<Point> result;
    result.reserve(points.size());
    for (const Point p : points) {
        result.push_back(mirrored(p));
    }
    return result;
}

// An ellipse-shaped body part with its contour and a crescent of shade.
void add_round_part(Scene& scene, Point centre, double rx, double ry) {
    scene.push_back({Ink::Outline, ellipse(centre, rx + outline, ry + outline)});
    scene.push_back({Ink::Body, ellipse(centre, rx, ry)});
    scene.push_back({Ink::Shade, difference(ellipse(centre, rx, ry), ellipse(centre + light, rx, ry))});
}

void add_tilted_part(Scene& scene, Point centre, double along, double across, Point axis) {
    scene.push_back({Ink::Outline, tilted_ellipse(centre, along + outline, across + outline, axis)});
    scene.push_back({Ink::Body, tilted_ellipse(centre, along, across, axis)});
    scene.push_back({Ink::Shade, difference(tilted_ellipse(centre, along, across, axis),
                                            tilted_ellipse(centre + light, along, across, axis))});
}

void add_feet(Scene& scene) {
    constexpr Point left_foot{78.0, 133.0};
    add_round_part(scene, left_foot, 15.0, 6.2);
    add_round_part(scene, mirrored(left_foot), 15.0, 6.2);
}

constexpr Point body_centre{centre_x, 111.0};
constexpr double body_rx = 46.0;
constexpr double body_ry = 26.0;

void add_body(Scene& scene) { add_round_part(scene, body_centre, body_rx, body_ry); }

void add_arms(Scene& scene) {
    constexpr Point left_arm{58.0, 110.0};
    constexpr Point left_axis{-1.0, 0.9};
    add_tilted_part(scene, left_arm, 12.0, 7.0, left_axis);
    add_tilted_part(scene, mirrored(left_arm), 12.0, 7.0, flipped(left_axis));
}

constexpr Point head_centre{centre_x, 61.0};
constexpr double head_rx = 55.0;
constexpr double head_ry = 37.0;

// The head's shadow on the chest; the head itself hides all but a thin
// sliver of it just under the chin.
void add_chin_shadow(Scene& scene, Point lift) {
    const Point below_chin = head_centre + lift + Point{0.0, 4.0};
    scene.push_back(
        {Ink::Shade, intersection(ellipse(below_chin, 20.0, head_ry), ellipse(body_centre, body_rx, body_ry))});
}

// The ears perk up in the flash and droop a little when the head lifts.
struct EarSet {
    double left_length;
    double left_droop;
    double right_length;
    double right_droop;
};

// Indexed by Pose: Flash, IdleA, IdleB.
constexpr std::array<EarSet, 3> ear_sets{{
    {34.0, 0.40, 34.0, 0.40},
    {34.0, 0.42, 33.5, 0.46},
    {33.5, 0.56, 33.5, 0.46},
}};

void add_ear(Scene& scene, Point centre, double length, Point axis) {
    add_tilted_part(scene, centre, length, 17.0, axis);
    const Point towards_tip{axis.x * 4.0, axis.y * 4.0};
    scene.push_back({Ink::Shade, tilted_ellipse(centre + towards_tip, length - 12.0, 9.5, axis)});
}

void add_ears(Scene& scene, Pose pose, Point lift) {
    constexpr Point left_root{41.0, 44.0};
    const EarSet& ears = ear_sets.at(static_cast<std::size_t>(pose));
    add_ear(scene, left_root + lift, ears.left_length, {-1.0, -ears.left_droop});
    add_ear(scene, mirrored(left_root) + lift, ears.right_length, {1.0, -ears.right_droop});
}

// A flame-shaped curl on top of the head, leaning to the right; its root
// hides behind the head.
void add_curl(Scene& scene, Point lift) {
    const auto at = [lift](double x, double y) { return Point{x, y} + lift; };
    Path curl{at(88.0, 30.0)};
    curl.cubic_to(at(87.0, 20.0), at(97.0, 14.0), at(108.0, 16.0))
        .cubic_to(at(101.0, 18.0), at(100.0, 23.0), at(109.0, 30.0))
        .line_to(at(88.0, 30.0));
    scene.push_back({Ink::Outline, stroke(curl.points(), 2.0 * outline)});
    scene.push_back({Ink::Body, polygon(curl.points())});
    scene.push_back({Ink::Shade, difference(polygon(curl.points()), ellipse(at(91.0, 30.0), 9.0, 12.0))});
}

void add_head(Scene& scene, Point lift) { add_round_part(scene, head_centre + lift, head_rx, head_ry); }

void add_cheeks(Scene& scene, Point lift) {
    const Point left = Point{67.0, 75.0} + lift;
    scene.push_back({Ink::Red, ellipse(left, 7.0, 4.0)});
    scene.push_back({Ink::Red, ellipse(mirrored(left), 7.0, 4.0)});
}

// Squeezed shut: a thick ">" and "<".
void add_shut_eyes(Scene& scene, Point lift) {
    const auto at = [lift](double x, double y) { return Point{x, y} + lift; };
    Path left{at(72.0, 51.0)};
    left.quad_to(at(80.0, 54.0), at(85.0, 58.0)).quad_to(at(80.0, 62.0), at(72.0, 65.0));
    scene.push_back({Ink::Dark, stroke(left.points(), 3.0)});
    scene.push_back({Ink::Dark, stroke(mirrored(left.points()), 3.0)});
}

// Sizes of a half-closed eye, for the frames and for the much smaller icon.
struct EyeStyle {
    double rx;  // the eyeball
    double ry;
    double rim;          // dark ring around it
    double lid_height;   // the lid's edge, above the eye's centre
    double lid_width;    // thickness of that edge
    double lid_arch;     // how far the edge bows up in the middle
    Point pupil_offset;  // the pupil looks down and to the right
    double pupil_rx;
    double pupil_ry;
    double sparkle;  // radius of the highlight, 0 for none
};

constexpr EyeStyle frame_eye{7.5, 9.0, 1.6, 1.0, 2.2, 1.8, {1.0, 3.0}, 3.8, 5.0, 1.3};
constexpr EyeStyle icon_eye{3.6, 4.4, 0.8, 0.3, 1.0, 0.6, {0.3, 1.0}, 1.3, 1.6, 0.0};

// The upper lid, in shade, covers the top of the eye.
void add_sleepy_eye(Scene& scene, Point centre, const EyeStyle& eye) {
    const double lid = centre.y - eye.lid_height;
    const double reach = eye.rx + eye.ry + eye.rim;
    const Shape below_lid = rectangle({centre.x - reach, lid, centre.x + reach, centre.y + reach});
    const Shape above_lid = rectangle({centre.x - reach, centre.y - reach, centre.x + reach, lid});
    scene.push_back({Ink::Dark, ellipse(centre, eye.rx + eye.rim, eye.ry + eye.rim)});
    scene.push_back({Ink::Shade, intersection(ellipse(centre, eye.rx, eye.ry), above_lid)});
    scene.push_back({Ink::White, intersection(ellipse(centre, eye.rx, eye.ry), below_lid)});
    const Point pupil = centre + eye.pupil_offset;
    scene.push_back({Ink::Dark, intersection(ellipse(pupil, eye.pupil_rx, eye.pupil_ry), below_lid)});
    if (eye.sparkle > 0.0) {
        const Point sparkle = pupil + Point{eye.sparkle, -0.6 * eye.sparkle};
        scene.push_back({Ink::White, ellipse(sparkle, eye.sparkle, eye.sparkle)});
    }
    const double half_span = eye.rx + eye.rim;
    Path lid_edge{{centre.x - half_span, lid + eye.lid_arch / 3.0}};
    lid_edge.quad_to({centre.x, lid - 2.0 * eye.lid_arch / 3.0}, {centre.x + half_span, lid + eye.lid_arch / 3.0});
    scene.push_back({Ink::Dark, stroke(lid_edge.points(), eye.lid_width)});
}

void add_sleepy_eyes(Scene& scene, Point lift) {
    const Point left = Point{79.0, 58.0} + lift;
    add_sleepy_eye(scene, left, frame_eye);
    add_sleepy_eye(scene, mirrored(left), frame_eye);
}

void add_nose(Scene& scene, Point lift) {
    scene.push_back({Ink::Dark, ellipse(Point{centre_x, 68.0} + lift, 2.6, 1.8)});
}

// An open mouth: a dark opening with a red tongue at the bottom and a thin
// dark rim that keeps the tongue off the face.
void add_open_mouth(Scene& scene, const std::vector<Point>& opening, Point tongue, double tongue_rx, double tongue_ry) {
    scene.push_back({Ink::Dark, polygon(opening)});
    scene.push_back({Ink::Red, intersection(ellipse(tongue, tongue_rx, tongue_ry), polygon(opening))});
    scene.push_back({Ink::Dark, stroke(opening, 1.8)});
}

void add_mouth(Scene& scene, Pose pose, Point lift) {
    const auto at = [lift](double x, double y) { return Point{x, y} + lift; };
    switch (pose) {
    case Pose::Flash: {
        Path shout{at(85.0, 74.0)};
        shout.quad_to(at(centre_x, 77.0), at(112.0, 74.0)).cubic_to(at(111.0, 94.0), at(86.0, 94.0), at(85.0, 74.0));
        add_open_mouth(scene, shout.points(), at(centre_x, 90.0), 9.0, 5.5);
        break;
    }
    case Pose::IdleA: {
        Path smile{at(88.0, 75.0)};
        smile.quad_to(at(centre_x, 77.5), at(109.0, 75.0)).cubic_to(at(108.0, 88.0), at(89.0, 88.0), at(88.0, 75.0));
        add_open_mouth(scene, smile.points(), at(centre_x, 84.5), 6.5, 4.0);
        break;
    }
    case Pose::IdleB: {
        // A wider grin with a curved upper lip, as if humming along to the bob.
        Path grin{at(85.0, 73.0)};
        grin.quad_to(at(centre_x, 80.0), at(112.0, 73.0)).cubic_to(at(110.0, 88.0), at(87.0, 88.0), at(85.0, 73.0));
        add_open_mouth(scene, grin.points(), at(centre_x, 83.5), 7.5, 3.5);
        break;
    }
    }
}

void add_face(Scene& scene, Pose pose, Point lift) {
    add_cheeks(scene, lift);
    if (pose == Pose::Flash) {
        add_shut_eyes(scene, lift);
    } else {
        add_sleepy_eyes(scene, lift);
    }
    add_nose(scene, lift);
    add_mouth(scene, pose, lift);
}

}  // namespace

Scene character_scene(Pose pose) {
    const Point lift{0.0, pose == Pose::IdleB ? -head_lift : 0.0};
    Scene scene;
    add_feet(scene);
    add_body(scene);
    add_arms(scene);
    add_chin_shadow(scene, lift);
    add_ears(scene, pose, lift);
    add_curl(scene, lift);
    add_head(scene, lift);
    add_face(scene, pose, lift);
    return scene;
}

Scene icon_scene() {
    constexpr Point face{16.0, 19.0};
    constexpr double icon_outline = 1.1;
    Scene scene;
    Path curl{{10.5, 9.0}};
    curl.cubic_to({10.5, 3.5}, {15.5, 0.8}, {22.0, 1.4}).cubic_to({18.0, 2.6}, {17.5, 5.5}, {21.5, 9.0});
    scene.push_back({Ink::Outline, stroke(curl.points(), icon_outline)});
    scene.push_back({Ink::Body, polygon(curl.points())});
    scene.push_back({Ink::Outline, ellipse(face, 15.6 + icon_outline, 14.6 + icon_outline)});
    scene.push_back({Ink::Body, ellipse(face, 15.6, 14.6)});
    scene.push_back({Ink::Red, ellipse({6.5, 23.0}, 2.4, 1.5)});
    scene.push_back({Ink::Red, ellipse({25.5, 23.0}, 2.4, 1.5)});
    add_sleepy_eye(scene, {10.5, 16.5}, icon_eye);
    add_sleepy_eye(scene, {21.5, 16.5}, icon_eye);
    Path mouth{{12.8, 23.0}};
    mouth.quad_to({16.0, 24.0}, {19.2, 23.0}).cubic_to({19.0, 28.0}, {13.0, 28.0}, {12.8, 23.0});
    scene.push_back({Ink::Dark, polygon(mouth.points())});
    scene.push_back({Ink::Dark, stroke(mouth.points(), 1.0)});
    return scene;
}

}  // namespace lumitrox::draw
