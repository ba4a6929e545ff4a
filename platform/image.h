// Decoders for the picture records carried in the window designs: 16-colour bitmaps and icon
// files. Every read is bounds-checked; a malformed record raises PictureFormatError naming
// the picture, so a broken build fails loudly instead of reading past its data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/design.h"
#include "platform/failure.h"

namespace platform {

// Pixels as 0x00RRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class PictureFormatError : public Failure {
public:
    PictureFormatError(std::string_view picture, std::string_view problem);
};

// A picture as stored: its colour table and its rows of 4-bit colour indices, read in place.
// A toolkit expands it once, straight into the layout it draws from.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::array<std::uint32_t, 16> colours{};  // 0x00RRGGBB
    PictureData rows;                         // bottom row first, two pixels a byte, left one high
    std::size_t stride = 0;                   // bytes per stored row, a multiple of 4
};

// Hands each stored row to `takeRow`, top row first.
template <typename TakeRow>
void forEachStoredRow(const IndexedImage& image, TakeRow takeRow) {
    const auto height = static_cast<std::size_t>(image.height);
    for (std::size_t y = 0; y < height; ++y) takeRow(image.rows.data() + (height - 1 - y) * image.stride);
}

// Hands each pixel's colour index to `put`, top row first, left to right.
template <typename Put>
void forEachColourIndex(const IndexedImage& image, Put put) {
    const auto width = static_cast<std::size_t>(image.width);
    forEachStoredRow(image, [width, &put](const std::byte* row) {
        for (std::size_t x = 0; x + 1 < width; x += 2) {
            const auto pair = std::to_integer<unsigned>(row[x / 2]);
            put(pair >> 4U);
            put(pair & 0x0FU);
        }
        if (width % 2 != 0) put(std::to_integer<unsigned>(row[width / 2]) >> 4U);  // the fill nibble stays
    });
}

// Pictures are drawn for 96 dpi and scaled once, when their window is built, to the screen's
// density. Nearest neighbour: every scaled pixel is one source pixel's colour, so with a whole
// factor each source pixel becomes a square block and the drawing stays as sharp as it was
// drawn; with a fractional one the blocks take the two whole sizes around the factor, spread
// evenly. No colour is ever mixed: a frame's field keeps the exact colour of the window behind it.
//
// For each of `scaledSide` scaled columns (or rows), the source column (or row) it shows.
std::vector<int> nearestSources(int sourceSide, int scaledSide);

// Rows of `width` pixels of BytesPerPixel bytes each, without fill, top row first, into
// `scaled`, which holds scaledWidth x scaledHeight such pixels. Each distinct row is built once;
// a row that shows the same source row again is a copy of the one before.
template <std::size_t BytesPerPixel>
void scaleNearest(const unsigned char* source, int width, int height, unsigned char* scaled, int scaledWidth,
                  int scaledHeight) {
    const std::vector<int> columns = nearestSources(width, scaledWidth);
    const std::vector<int> rows = nearestSources(height, scaledHeight);
    const std::size_t sourceRowBytes = static_cast<std::size_t>(width) * BytesPerPixel;
    const std::size_t scaledRowBytes = static_cast<std::size_t>(scaledWidth) * BytesPerPixel;
    unsigned char* out = scaled;
    for (std::size_t y = 0; y < rows.size(); ++y, out += scaledRowBytes) {
        if (y > 0 && rows[y] == rows[y - 1]) {
            std::memcpy(out, out - scaledRowBytes, scaledRowBytes);
            continue;
        }
        const unsigned char* row = source + static_cast<std::size_t>(rows[y]) * sourceRowBytes;
        unsigned char* pixel = out;
        for (const int x : columns) {
            std::memcpy(pixel, row + static_cast<std::size_t>(x) * BytesPerPixel, BytesPerPixel);
            pixel += BytesPerPixel;
        }
    }
}

Image scaleNearest(const Image& image, int scaledWidth, int scaledHeight);

// The image file inside a picture record, checked against the record's length field.
PictureData pictureRecordImage(PictureData record, std::string_view name);
// A bitmap file ("BM") or an icon file, told apart by their first bytes; every byte that the
// result refers to is checked to lie inside the record.
IndexedImage readPictureRecord(PictureData record, std::string_view name);
IndexedImage readBitmap(PictureData file, std::string_view name);
IndexedImage readIcon(PictureData file, std::string_view name);
// The picture expanded to 0x00RRGGBB pixels.
Image expand(const IndexedImage& stored);
Image decodePictureRecord(PictureData record, std::string_view name);

}  // namespace platform
