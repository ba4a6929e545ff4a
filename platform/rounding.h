// Rounding a floating-point number to a whole one, as the window modules convert.
#pragma once

#include <cmath>
#include <cstdint>

namespace platform {

// Nearest whole number, halves to the even neighbour, as a 32-bit signed integer.
inline std::int32_t roundToLong(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

}  // namespace platform
