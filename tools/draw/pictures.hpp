// The seven picture files the saver embeds, as file paths and bytes.
#pragma once

#include <string>
#include <vector>

#include "picture_files.hpp"
#include "raster.hpp"

namespace lumitrox::draw {

struct PictureFile {
    std::string path;  // relative to the output directory
    Bytes bytes;
};

[[nodiscard]] std::vector<PictureFile> make_pictures();

// The icon's face drawn `size` pixels a side from the same shapes as the 32 x 32 program icon,
// which it is at 32.
[[nodiscard]] InkImage draw_icon(int size);
// The colour an ink takes in the program icon (#RRGGBB).
[[nodiscard]] Colour icon_colour(Ink ink);

}  // namespace lumitrox::draw
