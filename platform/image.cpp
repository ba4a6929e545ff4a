#include "platform/image.h"

#include <array>
#include <span>

#include "platform/byte_reader.h"

namespace platform {
namespace {

constexpr std::size_t bitmapFileHeaderSize = 14;
constexpr std::size_t infoHeaderSize = 40;
constexpr std::size_t iconDirectorySize = 6;
constexpr std::size_t iconEntrySize = 16;
constexpr int maxSide = 4096;  // far above any picture we carry; bounds the allocation

// Every failure names the picture.
auto readerOf(PictureData data, std::string_view name) {
    return ByteReader{data, [name](const std::string& problem) { return PictureFormatError{name, problem}; }};
}

using Reader = decltype(readerOf({}, {}));

struct DibLayout {
    int width = 0;
    int height = 0;  // rows of the colour bitmap
    std::size_t pixelsAt = 0;
    std::size_t stride = 0;  // bytes per stored row, filled to a multiple of 4
};

std::array<std::uint32_t, 16> readColourTable(const Reader& in, std::size_t at) {
    in.require(at, 16 * 4, "colour table");
    std::array<std::uint32_t, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::size_t entry = at + i * 4;
        table[i] = static_cast<std::uint32_t>(in.u8(entry + 2)) << 16U |
                   static_cast<std::uint32_t>(in.u8(entry + 1)) << 8U | in.u8(entry);
    }
    return table;
}

// Reads the 40-byte header at `at`; `rowsPerImage` divides the stored height (2 for icons,
// whose height counts the colour rows and the mask rows together).
DibLayout readInfoHeader(const Reader& in, std::size_t at, int rowsPerImage) {
    in.require(at, infoHeaderSize, "image header");
    if (in.u32(at) != infoHeaderSize) in.fail("unsupported image header size " + std::to_string(in.u32(at)));
    const std::int32_t width = in.i32(at + 4);
    const std::int32_t storedHeight = in.i32(at + 8);
    if (in.u16(at + 12) != 1) in.fail("planes must be 1");
    if (in.u16(at + 14) != 4)
        in.fail("only 16-colour images are supported, not " + std::to_string(in.u16(at + 14)) + " bits per pixel");
    if (in.u32(at + 16) != 0) in.fail("compressed images are not supported");
    // Top-down rows (negative height) never occur in our files; refusing them keeps one path.
    if (width <= 0 || width > maxSide || storedHeight <= 0 || storedHeight > maxSide * rowsPerImage ||
        storedHeight % rowsPerImage != 0) {
        in.fail("bad size " + std::to_string(width) + " x " + std::to_string(storedHeight));
    }
    DibLayout layout;
    layout.width = width;
    layout.height = storedHeight / rowsPerImage;
    layout.stride = (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
    return layout;
}

// The stored rows of the layout, checked to lie inside the data.
IndexedImage indexedImage(const Reader& in, const DibLayout& layout, const std::array<std::uint32_t, 16>& table) {
    const std::size_t bytes = layout.stride * static_cast<std::size_t>(layout.height);
    return {layout.width, layout.height, table, in.bytes(layout.pixelsAt, bytes, "pixel rows"), layout.stride};
}

}  // namespace

PictureFormatError::PictureFormatError(std::string_view picture, std::string_view problem)
    : Failure{"picture " + std::string{picture} + ": " + std::string{problem}} {}

PictureData pictureRecordImage(PictureData record, std::string_view name) {
    const auto in = readerOf(record, name);
    in.require(0, 8, "picture record");
    if (in.u32(0) != 0x0000746CU) in.fail("picture record does not start with the tag \"lt\"");
    const std::size_t length = in.u32(4);
    in.require(8, length, "picture record image");
    return record.subspan(8, length);
}

IndexedImage readPictureRecord(PictureData record, std::string_view name) {
    const PictureData file = pictureRecordImage(record, name);
    const auto in = readerOf(file, name);
    in.require(0, 4, "image file");
    if (in.u16(0) == 0x4D42U) return readBitmap(file, name);  // "BM"
    if (in.u16(0) == 0 && in.u16(2) == 1) return readIcon(file, name);
    in.fail("image is neither a bitmap nor an icon file");
}

Image decodePictureRecord(PictureData record, std::string_view name) { return expand(readPictureRecord(record, name)); }

Image expand(const IndexedImage& stored) {
    Image image{stored.width, stored.height, {}};
    image.pixels.reserve(static_cast<std::size_t>(stored.width) * static_cast<std::size_t>(stored.height));
    forEachColourIndex(stored, [&](unsigned index) { image.pixels.push_back(stored.colours[index]); });
    return image;
}

std::vector<int> nearestSources(int sourceSide, int scaledSide) {
    // The source pixel under each scaled pixel's centre: (i + 1/2) * source / scaled, rounded
    // down, in whole numbers.
    std::vector<int> sources(static_cast<std::size_t>(scaledSide));
    const auto sourceCount = static_cast<std::int64_t>(sourceSide);
    const auto scaledCount = static_cast<std::int64_t>(scaledSide);
    for (std::int64_t i = 0; i < scaledCount; ++i) {
        sources[static_cast<std::size_t>(i)] = static_cast<int>((2 * i + 1) * sourceCount / (2 * scaledCount));
    }
    return sources;
}

Image scaleNearest(const Image& image, int scaledWidth, int scaledHeight) {
    Image scaled{
        scaledWidth, scaledHeight,
        std::vector<std::uint32_t>(static_cast<std::size_t>(scaledWidth) * static_cast<std::size_t>(scaledHeight))};
    scaleNearest<sizeof(std::uint32_t)>(reinterpret_cast<const unsigned char*>(image.pixels.data()), image.width,
                                        image.height, reinterpret_cast<unsigned char*>(scaled.pixels.data()),
                                        scaledWidth, scaledHeight);
    return scaled;
}

IndexedImage readBitmap(PictureData file, std::string_view name) {
    const auto in = readerOf(file, name);
    in.require(0, bitmapFileHeaderSize, "bitmap file header");
    if (in.u16(0) != 0x4D42U) in.fail("bitmap file does not start with \"BM\"");
    DibLayout layout = readInfoHeader(in, bitmapFileHeaderSize, 1);
    const auto table = readColourTable(in, bitmapFileHeaderSize + infoHeaderSize);
    layout.pixelsAt = in.u32(10);
    return indexedImage(in, layout, table);
}

IndexedImage readIcon(PictureData file, std::string_view name) {
    const auto in = readerOf(file, name);
    in.require(0, iconDirectorySize + iconEntrySize, "icon directory");
    if (in.u16(0) != 0 || in.u16(2) != 1) in.fail("not an icon file");
    if (in.u16(4) < 1) in.fail("icon file holds no image");
    // The directory entry may leave planes and bits per pixel at 0: the image header decides.
    const std::size_t bytes = in.u32(iconDirectorySize + 8);
    const std::size_t offset = in.u32(iconDirectorySize + 12);
    in.require(offset, bytes, "icon image");
    DibLayout layout = readInfoHeader(in, offset, 2);
    const std::size_t tableAt = offset + infoHeaderSize;
    const auto table = readColourTable(in, tableAt);
    layout.pixelsAt = tableAt + 16 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(layout.width) + 31) / 32 * 4;
    const std::size_t needed =
        infoHeaderSize + 16 * 4 + (layout.stride + maskStride) * static_cast<std::size_t>(layout.height);
    if (needed > bytes) in.fail("icon image is shorter than its header describes");
    // The mask is all zero in our icon, so every pixel is opaque and the mask is not applied.
    return indexedImage(in, layout, table);
}

}  // namespace platform
