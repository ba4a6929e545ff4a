// The FLTK pictures: the red, green and blue bytes that FLTK draws are the stored pictures'
// colours, pixel for pixel, for odd and even widths and for the show's own frames.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fltk/picture.h"
#include "platform/image.h"
#include "resources/pictures.h"
#include "tests/support/picture_fixtures.h"

namespace {

using platform::PictureData;

// The colours FLTK would draw, top row first, as 0xRRGGBB.
std::vector<std::uint32_t> drawnColours(const platform::fltk::FltkPicture& picture) {
    const auto& image = picture.image();
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data()[0]);
    std::vector<std::uint32_t> colours;
    for (int at = 0; at < image.w() * image.h(); ++at, bytes += 3) {
        colours.push_back((std::uint32_t{bytes[0]} << 16U) | (std::uint32_t{bytes[1]} << 8U) | bytes[2]);
    }
    return colours;
}

// The same, read one nibble at a time from the stored picture.
std::vector<std::uint32_t> storedColours(PictureData record) {
    const platform::IndexedImage stored = platform::readPictureRecord(record, "stored");
    std::vector<std::uint32_t> colours;
    platform::forEachColourIndex(stored, [&](unsigned index) { colours.push_back(stored.colours[index]); });
    return colours;
}

TEST(FltkPicture, OddAndEvenWidthsKeepEveryPixelInPlace) {
    using namespace testing_support;
    const Bytes small = record(smallBitmap());  // 3 x 2: the odd width's last pixel shares its byte with fill
    const auto picture = platform::fltk::decodeFltkPicture(small, "small");
    ASSERT_EQ(picture->width(), 3);
    ASSERT_EQ(picture->height(), 2);
    EXPECT_EQ(drawnColours(*picture), (std::vector<std::uint32_t>{red, green, blue, white, 0x000000, red}));

    for (const Bytes& image : {fullRowBitmap(), smallIcon()}) {
        const Bytes whole = record(image);
        EXPECT_EQ(drawnColours(*platform::fltk::decodeFltkPicture(whole, "fixture")), storedColours(whole));
    }
}

class FltkFrame : public ::testing::TestWithParam<int> {};

TEST_P(FltkFrame, DrawsTheStoredColoursOfEveryPixel) {
    const PictureData frame = resources::framePictureRecord(GetParam());
    EXPECT_EQ(drawnColours(*platform::fltk::decodeFltkPicture(frame, "frame")), storedColours(frame));
}

INSTANTIATE_TEST_SUITE_P(Frames, FltkFrame, ::testing::Range(0, 6),
                         [](const auto& info) { return "frame_" + std::to_string(info.param); });

}  // namespace
