// The desktop's theme icons: the program icon's face on a transparent ground, as PNG files at
// the sizes the hicolor theme holds and as one SVG file that scales to any size.
#pragma once

#include <vector>

#include "pictures.hpp"

namespace lumitrox::draw {

// Paths under the theme folder: hicolor/NxN/apps/lumitrox.png and
// hicolor/scalable/apps/lumitrox.svg.
[[nodiscard]] std::vector<PictureFile> make_theme_icons();

}  // namespace lumitrox::draw
