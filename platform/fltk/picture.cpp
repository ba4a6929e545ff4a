#include "platform/fltk/picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/image.h"

namespace platform::fltk {

FltkPicture::FltkPicture(int width, int height, std::unique_ptr<unsigned char[]> rgb)
    : rgb_{std::move(rgb)}, image_{std::make_unique<Fl_RGB_Image>(rgb_.get(), width, height, 3)} {}

// Straight from the stored indices to FLTK's red, green, blue bytes, in one pass. A stored byte
// holds two pixels, so a table of all 256 bytes gives both pixels' six bytes at once, in the
// first six of an eight-byte entry. Each entry is written whole and the next write starts six
// bytes on, over its two spare bytes: one load and one store a pair. The buffer ends with
// spare bytes so that the last whole write stays inside it.
std::shared_ptr<const FltkPicture> decodeFltkPicture(PictureData record, std::string_view name,
                                                     const Density& density) {
    const IndexedImage stored = readPictureRecord(record, name);
    using PixelPair = std::array<unsigned char, 8>;
    std::array<PixelPair, 256> pairOf{};
    for (std::size_t byte = 0; byte < pairOf.size(); ++byte) {
        for (std::size_t half = 0; half < 2; ++half) {
            const std::uint32_t colour = stored.colours[half == 0 ? byte >> 4U : byte & 0x0FU];
            pairOf[byte][half * 3] = static_cast<unsigned char>(colour >> 16U);
            pairOf[byte][half * 3 + 1] = static_cast<unsigned char>(colour >> 8U);
            pairOf[byte][half * 3 + 2] = static_cast<unsigned char>(colour);
        }
    }
    const auto storedWidth = static_cast<std::size_t>(stored.width);
    const std::size_t pixelBytes = storedWidth * static_cast<std::size_t>(stored.height) * 3;
    // Every pixel byte is written below: no need to clear them first.
    auto rgb = std::make_unique_for_overwrite<unsigned char[]>(pixelBytes + sizeof(PixelPair));
    unsigned char* out = rgb.get();
    forEachStoredRow(stored, [&](const std::byte* row) {
        const std::byte* const wholePairsEnd = row + storedWidth / 2;
#pragma GCC unroll 4  // the loop is all the decoding costs; its counting is half of it when not unrolled
        for (; row != wholePairsEnd; ++row, out += 6) {
            std::memcpy(out, pairOf[std::to_integer<std::size_t>(*row)].data(), sizeof(PixelPair));
        }
        if (storedWidth % 2 != 0) {  // the last pixel; the fill nibble beside it stays
            std::memcpy(out, pairOf[std::to_integer<std::size_t>(*row)].data(), sizeof(PixelPair));
            out += 3;
        }
    });
    const int width = density.scaled(stored.width);
    const int height = density.scaled(stored.height);
    if (width == stored.width && height == stored.height) {
        return std::make_shared<const FltkPicture>(stored.width, stored.height, std::move(rgb));
    }
    auto scaled = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(width) *
                                                                  static_cast<std::size_t>(height) * 3);
    scaleNearest<3>(rgb.get(), stored.width, stored.height, scaled.get(), width, height);
    return std::make_shared<const FltkPicture>(width, height, std::move(scaled));
}

}  // namespace platform::fltk
