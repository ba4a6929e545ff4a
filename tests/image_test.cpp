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
#include "tests/support/case_names.h"
#include "tests/support/picture_fixtures.h"

namespace {

using testing_support::blue;
using testing_support::Bytes;
using testing_support::changed;
using testing_support::green;
using testing_support::record;
using testing_support::red;
using testing_support::smallBitmap;
using testing_support::smallIcon;
using testing_support::truncated;
using testing_support::white;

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

// Scaled by 2, as for a 192-dpi screen, every source pixel becomes a 2 x 2 block of its colour.
TEST(ScaleTest, ByTwoEverySourcePixelBecomesATwoByTwoBlock) {
    const platform::Image small = platform::decodePictureRecord(record(smallBitmap()), "small");  // 3 x 2
    const platform::Image scaled = platform::scaleNearest(small, 6, 4);
    ASSERT_EQ(scaled.width, 6);
    ASSERT_EQ(scaled.height, 4);
    EXPECT_THAT(scaled.pixels, testing::ElementsAre(red, red, green, green, blue, blue,  //
                                                    red, red, green, green, blue, blue,  //
                                                    white, white, 0U, 0U, red, red,      //
                                                    white, white, 0U, 0U, red, red));
}

// By 1.5, as for 144 dpi, the blocks are one and two pixels wide in turn, each of one source
// pixel's colour; by 1 the picture is unchanged.
TEST(ScaleTest, AFractionalFactorMakesBlocksOfTheTwoWholeSizesAround) {
    EXPECT_EQ(platform::nearestSources(4, 6), (std::vector<int>{0, 1, 1, 2, 3, 3}));
    EXPECT_EQ(platform::nearestSources(199, 299).back(), 198);
    EXPECT_EQ(platform::nearestSources(3, 3), (std::vector<int>{0, 1, 2}));
    const platform::Image small = platform::decodePictureRecord(record(smallBitmap()), "small");
    EXPECT_EQ(platform::scaleNearest(small, 3, 2).pixels, small.pixels);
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

}  // namespace

namespace testing_support {
void PrintTo(const MalformedPicture& picture, std::ostream* out) { *out << picture.what; }
}  // namespace testing_support

namespace {

class MalformedTest : public testing::TestWithParam<testing_support::MalformedPicture> {};

TEST_P(MalformedTest, IsAClearErrorNamingThePicture) {
    try {
        platform::decodePictureRecord(GetParam().record, "picform(7)");
        FAIL() << GetParam().what << " decoded without complaint";
    } catch (const platform::PictureFormatError& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("picture picform(7): ")) << GetParam().what;
        EXPECT_THAT(error.what(), testing::HasSubstr(GetParam().message)) << GetParam().what;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedTest, testing::ValuesIn(testing_support::malformedPictures()),
                         testing_support::NamedByWhat{});

// Every bound the decoders check on the length of their input, met exactly and missed by one
// byte. Met exactly, the input decodes, or fails only at the check after this one; one byte
// short, it fails at this one. A check loosened by a byte would let the decoder read past the
// end of its data.
using Decode = std::function<void(const Bytes&)>;

struct Bound {
    const char* what;
    std::function<Bytes(std::size_t shortBy)> make;
    Decode decode;
    const char* missed;         // the error one byte short
    const char* met = nullptr;  // the later check's error when the bound is met, or none
};

const Decode viaRecord = [](const Bytes& bytes) { platform::decodePictureRecord(bytes, "bound"); };
const Decode asBitmap = [](const Bytes& bytes) { platform::expand(platform::readBitmap(bytes, "bound")); };
const Decode asIcon = [](const Bytes& bytes) { platform::expand(platform::readIcon(bytes, "bound")); };

// The first `size - shortBy` bytes.
std::function<Bytes(std::size_t)> cutTo(Bytes (*make)(), std::size_t size) {
    return [make, size](std::size_t shortBy) { return truncated(make(), size - shortBy); };
}

std::function<Bytes(std::size_t)> cutFromEnd(Bytes (*make)()) {
    return [make](std::size_t shortBy) {
        Bytes bytes = make();
        return truncated(bytes, bytes.size() - shortBy);
    };
}

// A record whose image is the first `size - shortBy` bytes of the bitmap.
std::function<Bytes(std::size_t)> recordOfCut(std::size_t size) {
    return [size](std::size_t shortBy) { return record(truncated(smallBitmap(), size - shortBy)); };
}

// The record of a bitmap, with its last `shortBy` bytes gone and its length field unchanged.
Bytes recordCutFromEnd(std::size_t shortBy) {
    const Bytes whole = record(smallBitmap());
    return truncated(whole, whole.size() - shortBy);
}

std::function<Bytes(std::size_t)> iconOfImageBytes(std::size_t bytes) {
    return [bytes](std::size_t shortBy) { return testing_support::iconWithImageBytes(bytes - shortBy); };
}

// The icon's image count one short of what its header describes, the file as long as ever.
Bytes iconShortOfItsHeader(std::size_t shortBy) {
    const Bytes whole = smallIcon();
    return changed(whole, 6 + 8, static_cast<std::uint32_t>(whole.size() - 22 - shortBy), true);
}

void PrintTo(const Bound& bound, std::ostream* out) { *out << bound.what; }

class BoundTest : public testing::TestWithParam<Bound> {};

TEST_P(BoundTest, MetExactlyItHoldsAndOneByteShortItIsAClearError) {
    const Bound& bound = GetParam();
    try {
        bound.decode(bound.make(0));
        EXPECT_EQ(bound.met, nullptr) << bound.what << ": met exactly, it decoded";
    } catch (const platform::PictureFormatError& error) {
        ASSERT_NE(bound.met, nullptr) << bound.what << ": met exactly, it failed: " << error.what();
        EXPECT_THAT(error.what(), testing::HasSubstr(bound.met)) << bound.what;
    }
    try {
        bound.decode(bound.make(1));
        FAIL() << bound.what << ": one byte short, it decoded";
    } catch (const platform::PictureFormatError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(bound.missed)) << bound.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneByteShort, BoundTest,
    testing::Values(
        Bound{"record header", [](std::size_t shortBy) { return truncated(record(smallBitmap()), 8 - shortBy); },
              viaRecord, "truncated picture record:", "truncated picture record image"},
        Bound{"record image", recordCutFromEnd, viaRecord, "truncated picture record image"},
        Bound{"kind of image file", recordOfCut(4), viaRecord, "truncated image file", "truncated bitmap file header"},
        Bound{"bitmap file header", cutTo(smallBitmap, 14), asBitmap, "truncated bitmap file header",
              "truncated image header"},
        Bound{"bitmap image header", cutTo(smallBitmap, 54), asBitmap, "truncated image header",
              "truncated colour table"},
        Bound{"bitmap colour table", cutTo(smallBitmap, 118), asBitmap, "truncated colour table",
              "truncated pixel rows"},
        Bound{"bitmap rows with fill bytes", cutFromEnd(smallBitmap), asBitmap, "truncated pixel rows"},
        Bound{"bitmap rows without fill", cutFromEnd(testing_support::fullRowBitmap), asBitmap, "truncated pixel rows"},
        Bound{"icon directory", cutTo(smallIcon, 22), asIcon, "truncated icon directory", "truncated icon image"},
        Bound{"icon image in the file", cutFromEnd(smallIcon), asIcon, "truncated icon image"},
        Bound{"icon image header", iconOfImageBytes(40), asIcon, "truncated image header", "truncated colour table"},
        Bound{"icon colour table", iconOfImageBytes(40 + 64), asIcon, "truncated colour table",
              "shorter than its header"},
        Bound{"icon rows and mask", iconShortOfItsHeader, asIcon, "shorter than its header"}),
    testing_support::NamedByWhat{});

}  // namespace
