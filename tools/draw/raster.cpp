#include "raster.hpp"

#include <array>
#include <stdexcept>

namespace lumitrox::draw {
namespace {

// Lines and facial features weigh a little more than areas so that a thin
// stroke crossing a pixel keeps it rather than breaking up.
constexpr std::array<int, ink_count> ink_weight{
    2,  // Field
    2,  // Body
    2,  // Shade
    3,  // Outline
    3,  // Dark
    2,  // Red
    2,  // White
};

Ink topmost_ink(const Scene& scene, Point p) {
    for (auto layer = scene.rbegin(); layer != scene.rend(); ++layer) {
        if (layer->shape.contains(p)) {
            return layer->ink;
        }
    }
    return Ink::Field;
}

// Ties go to the ink listed first, which keeps the choice reproducible.
Ink heaviest(const std::array<int, ink_count>& coverage) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < ink_count; ++i) {
        if (coverage[i] * ink_weight[i] > coverage[best] * ink_weight[best]) {
            best = i;
        }
    }
    return static_cast<Ink>(best);
}

Ink sample_pixel(const Scene& scene, int col, int row, int samples_per_axis, double units_per_pixel) {
    std::array<int, ink_count> coverage{};
    for (int sy = 0; sy < samples_per_axis; ++sy) {
        for (int sx = 0; sx < samples_per_axis; ++sx) {
            // At one unit a pixel the product is exact, so the frames keep their bytes.
            const Point p{(col + (sx + 0.5) / samples_per_axis) * units_per_pixel,
                          (row + (sy + 0.5) / samples_per_axis) * units_per_pixel};
            ++coverage[static_cast<std::size_t>(topmost_ink(scene, p))];
        }
    }
    return heaviest(coverage);
}

std::size_t pixel_count(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument{"image size must be positive"};
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

InkImage::InkImage(int width, int height, Ink fill)
    : width_{width}, height_{height}, pixels_(pixel_count(width, height), fill) {}

std::size_t InkImage::index(int col, int row) const {
    if (col < 0 || col >= width_ || row < 0 || row >= height_) {
        throw std::out_of_range{"pixel outside the image"};
    }
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col);
}

Ink InkImage::at(int col, int row) const { return pixels_[index(col, row)]; }

void InkImage::set(int col, int row, Ink ink) { pixels_[index(col, row)] = ink; }

InkImage rasterise(const Scene& scene, int width, int height, int samples_per_axis, double units_per_pixel) {
    InkImage image{width, height, Ink::Field};
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            image.set(col, row, sample_pixel(scene, col, row, samples_per_axis, units_per_pixel));
        }
    }
    return image;
}

}  // namespace lumitrox::draw
