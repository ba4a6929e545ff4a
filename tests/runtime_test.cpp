// The runtime conversions the window modules lean on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/random_sequence.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace {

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
    EXPECT_GT(seen.size(), 9990U) << "the numbers should not repeat in a short run";
}

// Lumi's places come from these numbers: a sequence that keeps to part of [0, 1) would keep
// Lumi to part of the screen. Ten equal bins of 10,000 draws each hold about a thousand, and
// the draws come within a hair of both ends.
TEST(RuntimeTest, TheRandomSequenceSpreadsEvenlyOverZeroToOne) {
    platform::RandomSequence sequence;
    constexpr int draws = 10000;
    std::array<int, 10> bins{};
    double lowest = 1.0;
    double highest = 0.0;
    double sum = 0.0;
    for (int i = 0; i < draws; ++i) {
        const double value = sequence.next();
        bins[static_cast<std::size_t>(std::clamp(static_cast<int>(value * 10.0), 0, 9))] += 1;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        sum += value;
    }
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        EXPECT_GT(bins[bin], 850) << "tenth " << bin << " of [0, 1) is drawn too rarely";
        EXPECT_LT(bins[bin], 1150) << "tenth " << bin << " of [0, 1) is drawn too often";
    }
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
