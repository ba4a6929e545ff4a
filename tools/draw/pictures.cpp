#include "pictures.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "character.hpp"

namespace lumitrox::draw {
namespace {

constexpr int samples_per_axis = 8;

// For each ink, in the order of the Ink enumeration (Field, Body, Shade,
// Outline, Dark, Red, White), the colour index it takes in one picture, or
// nothing if that picture cannot show the ink.
using InkIndices = std::array<std::optional<std::uint8_t>, ink_count>;

// The red field and the red cheeks and tongue share one entry.
constexpr ColourTable red_flash_colours{0x000000, 0x313131, 0x8C4A21, 0xFF0000, 0xFFCE00, 0xFFFF00};
constexpr InkIndices red_flash_inks{3, 5, 4, 2, 1, 3, std::nullopt};

// The blue frame uses the standard table, keeps field and red details apart
// and drops the shading.
constexpr InkIndices blue_flash_inks{12, 11, 11, 3, 0, 9, std::nullopt};

constexpr ColourTable pose_colours{0x000000, 0x313131, 0x8C4A21, 0xFF0000, 0xFFCE00, 0xFFFF00, 0xFFFFFF};
constexpr InkIndices pose_inks{0, 5, 4, 2, 1, 3, 6};

constexpr ColourTable silhouette_colours{0x000000, 0xFFFFFF};
constexpr InkIndices silhouette_inks{0, 1, 1, 1, 1, 1, 1};

constexpr InkIndices icon_inks{15, 11, 11, 0, 0, 9, 15};

constexpr PixelsPerMetre flash_density{3790, 3780};
constexpr PixelsPerMetre pose_density{5906, 5906};

IndexedImage to_indices(const InkImage& inks, const InkIndices& indices) {
    IndexedImage image{inks.width(), inks.height(), {}};
    image.pixels.reserve(static_cast<std::size_t>(inks.width()) * static_cast<std::size_t>(inks.height()));
    for (int row = 0; row < inks.height(); ++row) {
        for (int col = 0; col < inks.width(); ++col) {
            const auto index = indices.at(static_cast<std::size_t>(inks.at(col, row)));
            if (!index) {
                throw std::logic_error{"the drawing uses an ink this picture has no colour for"};
            }
            image.pixels.push_back(*index);
        }
    }
    return image;
}

std::vector<std::uint8_t> zero_fill() { return std::vector<std::uint8_t>(frame_height, 0); }

// The pose and silhouette frames carry arbitrary values 0..5 in each row's
// spare nibble; a fixed linear congruential sequence keeps them reproducible.
std::vector<std::uint8_t> stray_fill(std::uint32_t seed) {
    std::vector<std::uint8_t> fill;
    fill.reserve(frame_height);
    std::uint32_t state = seed;
    for (int row = 0; row < frame_height; ++row) {
        state = state * 1103515245U + 12345U;
        fill.push_back(static_cast<std::uint8_t>((state >> 16U) % 6U));
    }
    return fill;
}

InkImage render_frame(Pose pose) {
    return rasterise(character_scene(pose), frame_width, frame_height, samples_per_axis);
}

}  // namespace

std::vector<PictureFile> make_pictures() {
    const InkImage flash = render_frame(Pose::Flash);
    const InkImage pose_a = render_frame(Pose::IdleA);
    const InkImage pose_b = render_frame(Pose::IdleB);
    const InkImage icon = draw_icon(icon_size);

    std::vector<PictureFile> files;
    files.push_back({"frames/flash-red.bmp",
                     encode_bitmap(to_indices(flash, red_flash_inks), red_flash_colours, flash_density, zero_fill())});
    files.push_back(
        {"frames/idle-a.bmp", encode_bitmap(to_indices(pose_a, pose_inks), pose_colours, pose_density, stray_fill(1))});
    files.push_back(
        {"frames/idle-b.bmp", encode_bitmap(to_indices(pose_b, pose_inks), pose_colours, pose_density, stray_fill(2))});
    files.push_back({"frames/flash-blue.bmp",
                     encode_bitmap(to_indices(flash, blue_flash_inks), standard_colours, flash_density, zero_fill())});
    files.push_back({"frames/silhouette-a.bmp", encode_bitmap(to_indices(pose_a, silhouette_inks), silhouette_colours,
                                                              pose_density, stray_fill(4))});
    files.push_back({"frames/silhouette-b.bmp", encode_bitmap(to_indices(pose_b, silhouette_inks), silhouette_colours,
                                                              pose_density, stray_fill(5))});
    files.push_back({"lumitrox.ico", encode_icon(to_indices(icon, icon_inks), standard_colours)});
    return files;
}

InkImage draw_icon(int size) {
    return rasterise(icon_scene(), size, size, samples_per_axis, static_cast<double>(icon_size) / size);
}

Colour icon_colour(Ink ink) {
    const auto index = icon_inks.at(static_cast<std::size_t>(ink));
    if (!index) throw std::logic_error{"the icon has no colour for this ink"};
    return standard_colours.at(*index);
}

}  // namespace lumitrox::draw
