// Small picture files built byte by byte, well-formed and malformed, for the decoders' tests and
// as the fuzzers' seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::byte>;

inline constexpr std::uint32_t red = 0xFF0000;
inline constexpr std::uint32_t green = 0x00FF00;
inline constexpr std::uint32_t blue = 0x0000FF;
inline constexpr std::uint32_t white = 0xFFFFFF;

void put16(Bytes& out, std::size_t at, std::uint32_t value);
void put32(Bytes& out, std::size_t at, std::uint32_t value);

// A 3 x 2 bitmap: top row red, green, blue; bottom row white, black, red; fill nibbles 5.
Bytes smallBitmap();
// An 8 x 2 bitmap whose rows fill their four bytes, so that every stored byte is read.
Bytes fullRowBitmap();
// A 2 x 2 icon whose directory entry leaves planes and bits per pixel at 0: top row white,
// red; bottom row green, blue.
Bytes smallIcon();
// The icon's image bytes (directory field and file alike) set to this count.
Bytes iconWithImageBytes(std::size_t imageBytes);
// The image wrapped in a picture record.
Bytes record(const Bytes& image);

Bytes truncated(Bytes bytes, std::size_t size);
// A 16-bit field (or a 32-bit one if wide) set to value.
Bytes changed(Bytes bytes, std::size_t at, std::uint32_t value, bool wide = false);

struct MalformedPicture {
    std::string what;
    Bytes record;
    std::string message;  // part of the error it must raise
};

// Picture records broken in every way the decoders check.
std::vector<MalformedPicture> malformedPictures();

}  // namespace testing_support
