// The saver's mascot, Lumi: a round yellow creature with big rounded ears
// that stick out sideways, a little flame-shaped curl on top, red cheeks and
// stubby arms and feet. Light comes from the upper left, so each round part
// carries a crescent of shading on its lower right.
#pragma once

#include "raster.hpp"

namespace lumitrox::draw {

inline constexpr int frame_width = 199;
inline constexpr int frame_height = 149;
inline constexpr int icon_size = 32;

enum class Pose {
    Flash,  // eyes squeezed shut, mouth wide open: shown over the flashing screen
    IdleA,  // half-closed eyes, mouth open
    IdleB,  // IdleA with the head raised a little and a wider grin
};

[[nodiscard]] Scene character_scene(Pose pose);

// A close-up of the face on white, for the 32 x 32 icon.
[[nodiscard]] Scene icon_scene();

}  // namespace lumitrox::draw
