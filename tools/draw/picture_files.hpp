// Encoders for the two file kinds the saver embeds: 16-colour Windows
// bitmaps and single-image 16-colour icon files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumitrox::draw {

using Bytes = std::vector<std::uint8_t>;

// #RRGGBB; the files store each entry as blue, green, red, 0.
using Colour = std::uint32_t;
using ColourTable = std::array<Colour, 16>;

// The classic 16-colour table shared by the blue flash frame and the icon.
inline constexpr ColourTable standard_colours{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Colour-table indices, top row first.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PixelsPerMetre {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// `row_fill` gives, for each row from the top, the value of the spare low
// nibble that an odd width leaves at the end of the row.
[[nodiscard]] Bytes encode_bitmap(const IndexedImage& image, const ColourTable& colours, PixelsPerMetre density,
                                  const std::vector<std::uint8_t>& row_fill);

// The icon is fully opaque: its mask is all zero.
[[nodiscard]] Bytes encode_icon(const IndexedImage& image, const ColourTable& colours);

}  // namespace lumitrox::draw
