/*
 * Builds 16-colour bitmap and icon files in memory by writing each field at its byte offset, then
 * derives broken ones from the good. The builders size a zero-filled buffer first and the put
 * functions fill it in place, so whatever is not written stays zero. record adds an eight-byte
 * wrapper, while truncated and changed take their bytes by value and return the altered copy.
 * malformedPictures combines these and pairs each broken record with part of its expected error.
 */
#include "tests/support/picture_fixtures.h"

#include <algorithm>
#include <array>

namespace testing_support {
namespace {

// Colour table entries 0..3: black, red, green, blue; entry 15 white.
void putTable(Bytes& out, std::size_t at) {
    const std::array<std::uint32_t, 16> table{0, red, green, blue, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, white};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Blue goes first and the fourth byte stays zero, so red, 0xFF0000, is stored as 00 00 FF
        // 00.
        out[at + i * 4] = std::byte(table[i] & 0xFF);
        out[at + i * 4 + 1] = std::byte((table[i] >> 8) & 0xFF);
        out[at + i * 4 + 2] = std::byte((table[i] >> 16) & 0xFF);
    }
}

// The fields not set here stay zero, compression among them, which means uncompressed rows.
void putInfoHeader(Bytes& out, std::size_t at, int width, int height) {
    put32(out, at, 40);
    put32(out, at + 4, static_cast<std::uint32_t>(width));
    put32(out, at + 8, static_cast<std::uint32_t>(height));
    put16(out, at + 12, 1);
    put16(out, at + 14, 4);
}

// Bytes in a row of 4-bit pixels, rounded up to a multiple of four: 3 pixels take 12 bits and so 4
// bytes, 9 pixels take 36 bits and so 8 bytes.
std::size_t strideOf(std::size_t width) { return (width * 4 + 31) / 32 * 4; }

// Rows given top first; written bottom row first with the last nibbles of each row filled.
void putRows(Bytes& out, std::size_t at, const std::vector<std::vector<int>>& rows, int fill) {
    const std::size_t stride = strideOf(rows[0].size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t row = at + (rows.size() - 1 - r) * stride;
        for (std::size_t x = 0; x < stride * 2; ++x) {
            const int index = x < rows[r].size() ? rows[r][x] : fill;
            const auto shift = x % 2 == 0 ? 4 : 0;
            // The left pixel of a pair takes the high nibble. Both halves are ORed in, so the
            // target must be zero beforehand: the row 1, 2, 3 with fill 5 becomes 12 35 55 55.
            out[row + x / 2] |= std::byte(index << shift);
        }
    }
}

Bytes bitmap(const std::vector<std::vector<int>>& rows, int fill) {
    // File header, info header and colour table come to 118 bytes, which makes the 3 x 2 bitmap
    // 126 bytes long.
    const std::size_t pixelsAt = 14 + 40 + 64;
    Bytes file(pixelsAt + rows.size() * strideOf(rows[0].size()));
    file[0] = std::byte{'B'};
    file[1] = std::byte{'M'};
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    put32(file, 10, pixelsAt);
    putInfoHeader(file, 14, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    putTable(file, 54);
    putRows(file, pixelsAt, rows, fill);
    return file;
}

}  // namespace

void put16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = std::byte(value & 0xFF);
    out[at + 1] = std::byte((value >> 8) & 0xFF);
}

void put32(Bytes& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

Bytes smallBitmap() { return bitmap({{1, 2, 3}, {15, 0, 1}}, 5); }

Bytes fullRowBitmap() { return bitmap({{1, 2, 3, 15, 0, 1, 2, 3}, {3, 2, 1, 0, 15, 3, 2, 1}}, 0); }

Bytes smallIcon() { return iconWithImageBytes(40 + 64 + 2 * 4 + 2 * 4); }

Bytes iconWithImageBytes(std::size_t imageBytes) {
    const std::size_t imageAt = 6 + 16;
    // Room for the whole image whatever the count says, so that a short count is the only fault.
    Bytes file(imageAt + 40 + 64 + 2 * 4 + 2 * 4);
    put16(file, 2, 1);
    put16(file, 4, 1);
    file[6] = std::byte{2};
    file[7] = std::byte{2};
    file[8] = std::byte{16};
    put32(file, 6 + 8, static_cast<std::uint32_t>(imageBytes));
    put32(file, 6 + 12, imageAt);
    // An icon's stored height counts the colour rows and the mask rows together, so 4 stands for a
    // picture 2 pixels high. The mask bytes at the end are left zero.
    putInfoHeader(file, imageAt, 2, 4);
    putTable(file, imageAt + 40);
    putRows(file, imageAt + 40 + 64, {{15, 1}, {2, 3}}, 0);
    return truncated(std::move(file), imageAt + imageBytes);
}

// The tag takes bytes 0 and 1, the length bytes 4 to 7, and the image begins at 8.
Bytes record(const Bytes& image) {
    Bytes out(8 + image.size());
    out[0] = std::byte{'l'};
    out[1] = std::byte{'t'};
    put32(out, 4, static_cast<std::uint32_t>(image.size()));
    std::ranges::copy(image, out.begin() + 8);
    return out;
}

Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes changed(Bytes bytes, std::size_t at, std::uint32_t value, bool wide) {
    if (wide) {
        put32(bytes, at, value);
    } else {
        put16(bytes, at, value);
    }
    return bytes;
}

std::vector<MalformedPicture> malformedPictures() {
    // Offsets changed inside record(...) count from the start of the picture file, those changed
    // outside it from the start of the record, eight bytes earlier. The width 0xFFFFFFFD is -3
    // when read as signed.
    return {
        {"empty record", Bytes{}, "truncated picture record"},
        {"wrong tag", changed(record(smallBitmap()), 0, 0x4142), "tag"},
        {"length past the end", changed(record(smallBitmap()), 4, 5000, true), "truncated"},
        {"neither kind", changed(record(smallBitmap()), 8, 0x5858), "neither"},
        {"bitmap cut in its header", record(truncated(smallBitmap(), 30)), "truncated"},
        {"bitmap cut in its rows", record(truncated(smallBitmap(), 14 + 40 + 64 + 5)), "truncated pixel rows"},
        {"pixels said to start past the end", record(changed(smallBitmap(), 10, 9000, true)), "truncated pixel rows"},
        {"256 colours", record(changed(smallBitmap(), 14 + 14, 8)), "16-colour"},
        {"compressed", record(changed(smallBitmap(), 14 + 16, 2, true)), "compressed"},
        {"negative width", record(changed(smallBitmap(), 14 + 4, 0xFFFFFFFD, true)), "bad size"},
        {"huge height", record(changed(smallBitmap(), 14 + 8, 0x7FFFFFFF, true)), "bad size"},
        {"other header size", record(changed(smallBitmap(), 14, 12, true)), "image header size"},
        {"icon image past the end", record(changed(smallIcon(), 6 + 12, 4000, true)), "truncated icon image"},
        {"icon rows longer than its image", record(changed(smallIcon(), 6 + 8, 100, true)), "shorter than its header"},
        {"icon with an odd stored height", record(changed(smallIcon(), 22 + 8, 3, true)), "bad size"},
        {"icon with no image", record(changed(smallIcon(), 4, 0)), "no image"},
    };
}

}  // namespace testing_support
