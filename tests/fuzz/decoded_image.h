// What every fuzzer checks of a picture that decoded: a shape within the decoders' limits and
// one pixel for every place. A broken promise ends the run, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/image.h"

namespace fuzzing {

inline void requireSound(const platform::Image& image) {
    const bool sized = image.width > 0 && image.height > 0 && image.width <= 4096 && image.height <= 4096;
    const bool filled =
        sized && image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (!filled) {
        std::fprintf(stderr, "decoded a %d x %d picture with %zu pixels\n", image.width, image.height,
                     image.pixels.size());
        std::abort();
    }
    // Every pixel is a colour of a table: 0x00RRGGBB, the top byte clear.
    for (const std::uint32_t pixel : image.pixels) {
        if ((pixel & 0xFF000000U) != 0) std::abort();
    }
}

inline platform::PictureData bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

}  // namespace fuzzing
