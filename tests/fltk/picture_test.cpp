// The FLTK pictures: the red, green and blue bytes that FLTK draws are the stored pictures'
// colours, pixel for pixel, for odd and even widths and for the show's own frames.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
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
    const auto picture = platform::fltk::decodeFltkPicture(small, "small", {});
    ASSERT_EQ(picture->width(), 3);
    ASSERT_EQ(picture->height(), 2);
    EXPECT_EQ(drawnColours(*picture), (std::vector<std::uint32_t>{red, green, blue, white, 0x000000, red}));

    for (const Bytes& image : {fullRowBitmap(), smallIcon()}) {
        const Bytes whole = record(image);
        EXPECT_EQ(drawnColours(*platform::fltk::decodeFltkPicture(whole, "fixture", {})), storedColours(whole));
    }
}

class FltkFrame : public ::testing::TestWithParam<int> {};

TEST_P(FltkFrame, DrawsTheStoredColoursOfEveryPixel) {
    const PictureData frame = resources::framePictureRecord(GetParam());
    EXPECT_EQ(drawnColours(*platform::fltk::decodeFltkPicture(frame, "frame", {})), storedColours(frame));
}

// On a denser screen each frame is drawn larger, every drawn pixel one stored pixel's colour:
// at 192 dpi a 2 x 2 block of each, at 144 the stored pixel under its centre.
TEST_P(FltkFrame, OnADenserScreenEveryDrawnPixelIsTheStoredPixelItCovers) {
    const PictureData frame = resources::framePictureRecord(GetParam());
    const std::vector<std::uint32_t> stored = storedColours(frame);
    const int storedWidth = 199;
    for (const auto& [dotsPerInch, width, height] : {std::tuple{192.0, 398, 298}, std::tuple{144.0, 299, 224}}) {
        const auto picture = platform::fltk::decodeFltkPicture(frame, "frame", platform::Density{dotsPerInch});
        ASSERT_EQ(picture->width(), width) << dotsPerInch;
        ASSERT_EQ(picture->height(), height) << dotsPerInch;
        const std::vector<std::uint32_t> drawn = drawnColours(*picture);
        std::size_t mismatches = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sourceX = (2 * x + 1) * storedWidth / (2 * width);
                const int sourceY = (2 * y + 1) * 149 / (2 * height);
                const auto at = [](int column, int row, int rowLength) {
                    return static_cast<std::size_t>(row) * static_cast<std::size_t>(rowLength) +
                           static_cast<std::size_t>(column);
                };
                if (drawn[at(x, y, width)] != stored[at(sourceX, sourceY, storedWidth)]) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0U) << dotsPerInch;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FltkFrame, ::testing::Range(0, 6),
                         [](const auto& info) { return "frame_" + std::to_string(info.param); });

}  // namespace
