// Turns a painted scene into pixels of named inks. Each pixel is sampled on a
// fine grid and takes the ink that covers most of it, so outlines come out
// smooth even though the final pictures have no in-between colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapes.hpp"

namespace lumitrox::draw {

// What a pixel depicts; each picture maps these to its own colour indices.
enum class Ink : std::uint8_t { Field, Body, Shade, Outline, Dark, Red, White };
inline constexpr std::size_t ink_count = 7;

struct Layer {
    Ink ink;
    Shape shape;
};

// Painted in order: a later layer covers the earlier ones.
using Scene = std::vector<Layer>;

class InkImage {
public:
    InkImage(int width, int height, Ink fill);

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] Ink at(int col, int row) const;
    void set(int col, int row, Ink ink);

private:
    [[nodiscard]] std::size_t index(int col, int row) const;

    int width_;
    int height_;
    std::vector<Ink> pixels_;
};

// Anything no layer covers is Field. `samples_per_axis` squared samples
// are taken in every pixel; a pixel spans `units_per_pixel` of the scene's
// units on each axis, so one scene can be drawn at several sizes.
[[nodiscard]] InkImage rasterise(const Scene& scene, int width, int height, int samples_per_axis,
                                 double units_per_pixel = 1.0);

}  // namespace lumitrox::draw
