// The packing of the carried pictures: every kind of run and literal stretch comes back
// unchanged, damaged packed data is refused, and the records the program carries are the
// picture files in resources/, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/packed_bytes.h"
#include "resources/pictures.h"
#include "tests/support/case_names.h"

namespace {

using Bytes = std::vector<unsigned char>;

// pack hands over its output one byte at a time, so the bytes are gathered here in the order they
// are emitted.
Bytes packedBytes(const Bytes& data) {
    Bytes out;
    resources::pack(data, [&out](unsigned char byte) { out.push_back(byte); });
    return out;
}

// The parentheses matter: with braces the initializer-list constructor would be chosen, and count
// and value would become two elements.
Bytes repeated(std::size_t count, unsigned char value) { return Bytes(count, value); }

// Neighbours always differ, even at the wrap from 250 back to 0, so the packer finds no run and
// has to store the whole stretch as literals.
Bytes counting(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(i % 251);
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct PackCase {
    const char* what;
    Bytes data;
    // A run costs 2 bytes and a literal block costs its length plus 1.
    std::size_t packedSize;
};

class PackTest : public testing::TestWithParam<PackCase> {};

// Comparing the size as well as the bytes catches a packer that round-trips but misses a run.
// packedSize must predict what pack really emits. The output is sized beforehand because unpack
// fills the record it is given and does not grow it.
TEST_P(PackTest, UnpacksToTheSameBytesAtTheExpectedSize) {
    const PackCase& c = GetParam();
    const Bytes packed = packedBytes(c.data);
    EXPECT_EQ(packed.size(), c.packedSize);
    EXPECT_EQ(resources::packedSize(c.data), packed.size());
    Bytes out(c.data.size());
    ASSERT_TRUE(resources::unpack(packed, out));
    EXPECT_EQ(out, c.data);
}

// The sizes pin the block limits: runs hold 3 to 130 bytes, literals at most 128. For 131 equal
// bytes a run of 130 takes 2 bytes and the one left over takes 2 as a literal, making 4. For 129
// differing bytes the cost is 129 for the full block plus 2 for the last byte, making 131. Two
// alike are too short for a run, so they cost 3.
INSTANTIATE_TEST_SUITE_P(
    Stretches, PackTest,
    testing::Values(PackCase{"nothing", {}, 0}, PackCase{"one byte", {7}, 2}, PackCase{"two alike", {7, 7}, 3},
                    PackCase{"the shortest run", repeated(3, 9), 2}, PackCase{"the longest run", repeated(130, 9), 2},
                    PackCase{"one past the longest run", repeated(131, 9), 4},
                    PackCase{"two longest runs", repeated(260, 9), 4},
                    PackCase{"the longest literal", counting(128), 129},
                    PackCase{"one past the longest literal", counting(129), 131},
                    PackCase{"literal, run, literal", joined({{1, 2}, repeated(5, 0), {3}}), 3 + 2 + 2},
                    PackCase{"pairs never make a run", {1, 1, 2, 2, 3, 3, 4}, 8},
                    PackCase{"a run at the very end", joined({{1}, repeated(4, 255)}), 2 + 2}),
    testing_support::NamedByWhat{});

TEST(UnpackTest, RefusesPackedDataThatDoesNotFillTheRecordExactly) {
    const Bytes data = joined({counting(40), repeated(50, 3)});
    // The 40 counted bytes pack to 41 and the run of 50 to 2, so the packed form is 43 bytes long.
    const Bytes packed = packedBytes(data);
    Bytes exact(data.size());
    EXPECT_TRUE(resources::unpack(packed, exact));

    Bytes tooSmall(data.size() - 1);
    EXPECT_FALSE(resources::unpack(packed, tooSmall)) << "wrote past the record";
    Bytes tooLarge(data.size() + 1);
    EXPECT_FALSE(resources::unpack(packed, tooLarge)) << "left the record's end unfilled";
    const Bytes cut(packed.begin(), packed.begin() + 20);  // inside the literal block
    Bytes out(data.size());
    EXPECT_FALSE(resources::unpack(cut, out)) << "read past the packed data";
    // Here the block's lead byte is also the last byte of input, so unpack must check for the
    // value to repeat before reading it.
    const Bytes runWithoutByte{static_cast<unsigned char>(200)};
    Bytes runOut(75);
    EXPECT_FALSE(resources::unpack(runWithoutByte, runOut)) << "a run block without its byte";
}

// The record a picture file becomes: "lt", two zero bytes, the file's length, the file.
Bytes recordOf(const std::string& file) {
    std::ifstream in{std::string{LUMITROX_RESOURCES_DIR} + "/" + file, std::ios::binary};
    // Stream-buffer iterators keep whitespace bytes, which formatted reading would skip. A file
    // that can't be opened gives an empty image and so a record of 8 bytes, which the size checks
    // in the callers catch.
    const Bytes image{std::istreambuf_iterator<char>{in}, {}};
    const auto length = image.size();
    Bytes record(8 + length);
    record[0] = 'l';
    record[1] = 't';
    // The length is stored lowest byte first. A file of 15018 bytes, 0x3AAA, gives AA 3A 00 00.
    // Bytes 2 and 3 keep the zeros the vector was built with.
    for (std::size_t i = 0; i < 4; ++i) record[4 + i] = static_cast<unsigned char>((length >> (8 * i)) & 0xFFU);
    std::ranges::copy(image, record.begin() + 8);
    return record;
}

Bytes bytesOf(platform::PictureData data) {
    Bytes out(data.size());
    std::ranges::transform(data, out.begin(), [](std::byte b) { return std::to_integer<unsigned char>(b); });
    return out;
}

TEST(CarriedPicturesTest, AreThePictureFilesByteForByte) {
    // The position in this list is the picture's index, so the order must match
    // framePictureRecord.
    const std::array<const char*, 6> frames{"frames/flash-red.bmp",    "frames/idle-a.bmp",
                                            "frames/idle-b.bmp",       "frames/flash-blue.bmp",
                                            "frames/silhouette-a.bmp", "frames/silhouette-b.bmp"};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const Bytes expected = recordOf(frames[k]);
        // 15026 is the 8-byte header plus a file of 15018 bytes. This stops the test if a file is
        // absent or was replaced by one of another size, before the contents are compared.
        ASSERT_EQ(expected.size(), 15026U) << frames[k];
        EXPECT_EQ(bytesOf(resources::framePictureRecord(static_cast<int>(k))), expected) << "picform(" << k << ")";
    }
    const Bytes icon = recordOf("lumitrox.ico");
    ASSERT_EQ(icon.size(), 774U);
    EXPECT_EQ(bytesOf(resources::iconPictureRecord()), icon);
}

// The same address from both calls shows that the second call returns the stored bytes and does
// not unpack them anew.
TEST(CarriedPicturesTest, AreUnpackedOnceAndKept) {
    EXPECT_EQ(resources::framePictureRecord(2).data(), resources::framePictureRecord(2).data());
    EXPECT_EQ(resources::iconPictureRecord().data(), resources::iconPictureRecord().data());
}

}  // namespace
