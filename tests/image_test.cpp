// The picture decoders: 16-colour bitmaps stored bottom row first, icon files whose colour
// depth comes from the image header, picture records, and malformed input of every kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/image.h"
#include "resources/pictures.h"

namespace {

using Bytes = std::vector<std::byte>;

void put16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = std::byte(value & 0xFF);
    out[at + 1] = std::byte((value >> 8) & 0xFF);
}

void put32(Bytes& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0x0000FF;
constexpr std::uint32_t white = 0xFFFFFF;

// Colour table entries 0..3: black, red, green, blue; entry 15 white.
void putTable(Bytes& out, std::size_t at) {
    const std::array<std::uint32_t, 16> table{0, red, green, blue, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, white};
    for (std::size_t i = 0; i < table.size(); ++i) {
        out[at + i * 4] = std::byte(table[i] & 0xFF);
        out[at + i * 4 + 1] = std::byte((table[i] >> 8) & 0xFF);
        out[at + i * 4 + 2] = std::byte((table[i] >> 16) & 0xFF);
    }
}

void putInfoHeader(Bytes& out, std::size_t at, int width, int height) {
    put32(out, at, 40);
    put32(out, at + 4, static_cast<std::uint32_t>(width));
    put32(out, at + 8, static_cast<std::uint32_t>(height));
    put16(out, at + 12, 1);
    put16(out, at + 14, 4);
}

// Rows given top first; written bottom row first with the last nibble of each row filled.
void putRows(Bytes& out, std::size_t at, const std::vector<std::vector<int>>& rows, int fill) {
    const std::size_t stride = (rows[0].size() * 4 + 31) / 32 * 4;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t row = at + (rows.size() - 1 - r) * stride;
        for (std::size_t x = 0; x < stride * 2; ++x) {
            const int index = x < rows[r].size() ? rows[r][x] : fill;
            const auto shift = x % 2 == 0 ? 4 : 0;
            out[row + x / 2] |= std::byte(index << shift);
        }
    }
}

// A 3 x 2 bitmap: top row red, green, blue; bottom row white, black, red; fill nibbles 5.
Bytes smallBitmap() {
    const std::size_t pixelsAt = 14 + 40 + 64;
    Bytes file(pixelsAt + 2 * 4);
    file[0] = std::byte{'B'};
    file[1] = std::byte{'M'};
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    put32(file, 10, pixelsAt);
    putInfoHeader(file, 14, 3, 2);
    putTable(file, 54);
    putRows(file, pixelsAt, {{1, 2, 3}, {15, 0, 1}}, 5);
    return file;
}

// A 2 x 2 icon whose directory entry leaves planes and bits per pixel at 0.
Bytes smallIcon() {
    const std::size_t imageAt = 6 + 16;
    const std::size_t imageBytes = 40 + 64 + 2 * 4 + 2 * 4;
    Bytes file(imageAt + imageBytes);
    put16(file, 2, 1);
    put16(file, 4, 1);
    file[6] = std::byte{2};
    file[7] = std::byte{2};
    file[8] = std::byte{16};
    put32(file, 6 + 8, imageBytes);
    put32(file, 6 + 12, imageAt);
    putInfoHeader(file, imageAt, 2, 4);
    putTable(file, imageAt + 40);
    putRows(file, imageAt + 40 + 64, {{15, 1}, {2, 3}}, 0);
    return file;
}

Bytes record(const Bytes& image) {
    Bytes out(8 + image.size());
    out[0] = std::byte{'l'};
    out[1] = std::byte{'t'};
    put32(out, 4, static_cast<std::uint32_t>(image.size()));
    std::ranges::copy(image, out.begin() + 8);
    return out;
}

TEST(DecoderTest, ABitmapComesOutUprightWithoutItsFillNibbles) {
    const platform::Image image = platform::decodePictureRecord(record(smallBitmap()), "small");
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_THAT(image.pixels, testing::ElementsAre(red, green, blue, white, 0U, red));
}

TEST(DecoderTest, AnIconTakesItsDepthFromTheImageHeaderAndItsHeightIsHalfTheStoredOne) {
    const platform::Image image = platform::decodePictureRecord(record(smallIcon()), "icon");
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_THAT(image.pixels, testing::ElementsAre(white, red, green, blue));
}

TEST(DecoderTest, TheCarriedFramesAndIconDecodeAtTheirSizes) {
    for (int k = 0; k < 6; ++k) {
        const platform::Image frame = platform::decodePictureRecord(resources::framePictureRecord(k), "frame");
        EXPECT_EQ(frame.width, 199) << k;
        EXPECT_EQ(frame.height, 149) << k;
    }
    const platform::Image icon = platform::decodePictureRecord(resources::iconPictureRecord(), "icon");
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
}

struct Malformed {
    const char* what;
    std::function<Bytes()> make;
    const char* message;
};

Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes changed(Bytes bytes, std::size_t at, std::uint32_t value, bool wide = false) {
    if (wide) {
        put32(bytes, at, value);
    } else {
        put16(bytes, at, value);
    }
    return bytes;
}

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, IsAClearErrorNamingThePicture) {
    try {
        platform::decodePictureRecord(GetParam().make(), "picform(7)");
        FAIL() << GetParam().what << " decoded without complaint";
    } catch (const platform::PictureFormatError& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("picture picform(7): ")) << GetParam().what;
        EXPECT_THAT(error.what(), testing::HasSubstr(GetParam().message)) << GetParam().what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedTest,
    testing::Values(
        Malformed{"empty record", [] { return Bytes{}; }, "truncated picture record"},
        Malformed{"wrong tag", [] { return changed(record(smallBitmap()), 0, 0x4142); }, "tag"},
        Malformed{"length past the end", [] { return changed(record(smallBitmap()), 4, 5000, true); }, "truncated"},
        Malformed{"neither kind", [] { return changed(record(smallBitmap()), 8, 0x5858); }, "neither"},
        Malformed{"bitmap cut in its header", [] { return record(truncated(smallBitmap(), 30)); }, "truncated"},
        Malformed{"bitmap cut in its rows", [] { return record(truncated(smallBitmap(), 14 + 40 + 64 + 5)); },
                  "truncated pixel rows"},
        Malformed{"pixels said to start past the end", [] { return record(changed(smallBitmap(), 10, 9000, true)); },
                  "truncated pixel rows"},
        Malformed{"256 colours", [] { return record(changed(smallBitmap(), 14 + 14, 8)); }, "16-colour"},
        Malformed{"compressed", [] { return record(changed(smallBitmap(), 14 + 16, 2, true)); }, "compressed"},
        Malformed{"negative width", [] { return record(changed(smallBitmap(), 14 + 4, 0xFFFFFFFD, true)); },
                  "bad size"},
        Malformed{"huge height", [] { return record(changed(smallBitmap(), 14 + 8, 0x7FFFFFFF, true)); }, "bad size"},
        Malformed{"other header size", [] { return record(changed(smallBitmap(), 14, 12, true)); },
                  "image header size"},
        Malformed{"icon image past the end", [] { return record(changed(smallIcon(), 6 + 12, 4000, true)); },
                  "truncated icon image"},
        Malformed{"icon rows longer than its image", [] { return record(changed(smallIcon(), 6 + 8, 100, true)); },
                  "shorter than its header"},
        Malformed{"icon with an odd stored height", [] { return record(changed(smallIcon(), 22 + 8, 3, true)); },
                  "bad size"},
        Malformed{"icon with no image", [] { return record(changed(smallIcon(), 4, 0)); }, "no image"}),
    [](const testing::TestParamInfo<Malformed>& info) { return "case" + std::to_string(info.index); });

}  // namespace
