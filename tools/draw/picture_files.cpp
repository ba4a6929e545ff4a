#include "picture_files.hpp"

#include <stdexcept>
#include <utility>

namespace lumitrox::draw {
namespace {

constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t colour_table_size = 16 * 4;
constexpr std::uint16_t bits_per_pixel = 4;

class LittleEndianWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFFU));
        u8(static_cast<std::uint8_t>(v >> 8U));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFFU));
        u16(static_cast<std::uint16_t>(v >> 16U));
    }
    void append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    [[nodiscard]] Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Rows are padded to whole 32-bit words.
std::uint32_t row_stride(int width) { return ((static_cast<std::uint32_t>(width) * bits_per_pixel + 31U) / 32U) * 4U; }

void check_indices(const IndexedImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        throw std::invalid_argument{"pixel count does not match the image size"};
    }
    for (const std::uint8_t index : image.pixels) {
        if (index > 15) {
            throw std::invalid_argument{"colour index beyond a 16-entry table"};
        }
    }
}

// Bottom row first, two pixels a byte with the left one in the high nibble.
Bytes pack_pixels(const IndexedImage& image, const std::vector<std::uint8_t>& row_fill) {
    const std::uint32_t stride = row_stride(image.width);
    Bytes packed;
    packed.reserve(stride * static_cast<std::uint32_t>(image.height));
    for (int row = image.height - 1; row >= 0; --row) {
        Bytes line(stride, 0);
        for (int col = 0; col < image.width; ++col) {
            const auto index = image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                                            static_cast<std::size_t>(col)];
            const auto shift = (col % 2 == 0) ? 4U : 0U;
            line[static_cast<std::size_t>(col / 2)] |= static_cast<std::uint8_t>(index << shift);
        }
        if (image.width % 2 != 0) {
            line[static_cast<std::size_t>(image.width / 2)] |=
                static_cast<std::uint8_t>(row_fill.at(static_cast<std::size_t>(row)) & 0x0FU);
        }
        packed.insert(packed.end(), line.begin(), line.end());
    }
    return packed;
}

void write_info_header(LittleEndianWriter& out, int width, int height, std::uint32_t pixel_bytes,
                       PixelsPerMetre density) {
    out.u32(info_header_size);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);  // planes
    out.u16(bits_per_pixel);
    out.u32(0);  // no compression
    out.u32(pixel_bytes);
    out.u32(static_cast<std::uint32_t>(density.x));
    out.u32(static_cast<std::uint32_t>(density.y));
    out.u32(0);  // colours used: 0 means the whole table
    out.u32(0);  // important colours
}

void write_colour_table(LittleEndianWriter& out, const ColourTable& colours) {
    for (const Colour c : colours) {
        out.u8(static_cast<std::uint8_t>(c & 0xFFU));
        out.u8(static_cast<std::uint8_t>((c >> 8U) & 0xFFU));
        out.u8(static_cast<std::uint8_t>((c >> 16U) & 0xFFU));
        out.u8(0);
    }
}

}  // namespace

Bytes encode_bitmap(const IndexedImage& image, const ColourTable& colours, PixelsPerMetre density,
                    const std::vector<std::uint8_t>& row_fill) {
    check_indices(image);
    const Bytes pixels = pack_pixels(image, row_fill);
    constexpr std::uint32_t file_header_size = 14;
    const std::uint32_t pixel_offset = file_header_size + info_header_size + colour_table_size;
    const auto pixel_bytes = static_cast<std::uint32_t>(pixels.size());

    LittleEndianWriter out;
    out.u8('B');
    out.u8('M');
    out.u32(pixel_offset + pixel_bytes);
    out.u16(0);
    out.u16(0);
    out.u32(pixel_offset);
    write_info_header(out, image.width, image.height, pixel_bytes, density);
    write_colour_table(out, colours);
    out.append(pixels);
    return out.take();
}

Bytes encode_icon(const IndexedImage& image, const ColourTable& colours) {
    check_indices(image);
    if (image.width > 255 || image.height > 255) {
        throw std::invalid_argument{"icon directory sizes are one byte"};
    }
    const Bytes pixels = pack_pixels(image, std::vector<std::uint8_t>(static_cast<std::size_t>(image.height), 0));
    const auto pixel_bytes = static_cast<std::uint32_t>(pixels.size());
    const std::uint32_t mask_stride = ((static_cast<std::uint32_t>(image.width) + 31U) / 32U) * 4U;
    const std::uint32_t mask_bytes = mask_stride * static_cast<std::uint32_t>(image.height);
    const std::uint32_t image_bytes = info_header_size + colour_table_size + pixel_bytes + mask_bytes;
    constexpr std::uint32_t directory_size = 6 + 16;

    LittleEndianWriter out;
    out.u16(0);  // reserved
    out.u16(1);  // icon
    out.u16(1);  // one image
    out.u8(static_cast<std::uint8_t>(image.width));
    out.u8(static_cast<std::uint8_t>(image.height));
    out.u8(16);  // colour count
    out.u8(0);   // reserved
    out.u16(0);  // planes and bit depth are left to the image header
    out.u16(0);
    out.u32(image_bytes);
    out.u32(directory_size);
    // An icon image header counts the colour rows and the mask rows together.
    write_info_header(out, image.width, image.height * 2, pixel_bytes, PixelsPerMetre{});
    write_colour_table(out, colours);
    out.append(pixels);
    out.append(Bytes(mask_bytes, 0));
    return out.take();
}

}  // namespace lumitrox::draw
