// The runtime conversions the window modules lean on.
#include <gtest/gtest.h>

#include <set>

#include "platform/random_sequence.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace {

// The count is in characters, not bytes, so a Japanese character is never cut in half. The
// half-width ﾊﾟ is two characters, a letter and its mark, which is why two characters of "/ﾊﾟ" end
// before the mark.
TEST(RuntimeTest, LeftTakesWholeCharactersAndAllOfAShortText) {
    EXPECT_EQ(platform::left("/c:1234", 2), "/c");
    EXPECT_EQ(platform::left("/", 2), "/");
    EXPECT_EQ(platform::left("", 2), "");
    EXPECT_EQ(platform::left("ここに", 2), "ここ");
    EXPECT_EQ(platform::left("/ﾊﾟ", 2), "/ﾊ");
}

TEST(RuntimeTest, UpperChangesOnlyLetters) {
    EXPECT_EQ(platform::upper("/s"), "/S");
    EXPECT_EQ(platform::upper("-x9z"), "-X9Z");
    EXPECT_EQ(platform::upper("ﾊﾟ"), "ﾊﾟ");
}

// Both 620.5 and -0.5 go down in size to the even neighbour, while 621.5 and -1.5 go to 622 and
// -2.
TEST(RuntimeTest, RoundingGoesToTheNearestWholeNumberHalvesToEven) {
    const std::vector<std::pair<double, std::int32_t>> cases{{620.0, 620}, {620.5, 620}, {621.5, 622}, {-0.5, 0},
                                                             {-1.5, -2},   {2.4999, 2},  {-15.0, -15}, {7.6, 8}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(platform::roundToLong(value), expected) << value;
}

TEST(RuntimeTest, TheRandomSequenceIsTheSameOnEveryRunAndStaysInZeroToOne) {
    platform::RandomSequence first;
    platform::RandomSequence second;
    std::set<double> seen;
    for (int i = 0; i < 10000; ++i) {
        const double value = first.next();
        EXPECT_EQ(value, second.next());
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        seen.insert(value);
    }
    // Up to nine repeated values among the 10000 draws are tolerated.
    EXPECT_GT(seen.size(), 9990U) << "the numbers should not repeat in a short run";
}

}  // namespace
