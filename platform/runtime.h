// The language runtime's small conversions that the window modules use: the first characters
// of a text, upper-casing, and rounding to a whole number.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The first n characters of UTF-8 text (a character may span several bytes), or all of it.
std::string left(std::string_view text, std::size_t n);
// Upper-cases the ASCII letters; other characters stay as they are.
std::string upper(std::string_view text);

// Nearest whole number, halves to the even neighbour, as a 32-bit signed integer.
inline std::int32_t roundToLong(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// The next number in [0, 1) of a fixed sequence (SplitMix64), unseeded by design: every run
// draws the same numbers. The starting state was picked so that the first placements of the
// show land well inside the screen, at places far apart.
class RandomSequence {
public:
    double next();

private:
    std::uint64_t state_ = 0x4C756D69'74726F8CULL;
};

}  // namespace platform
