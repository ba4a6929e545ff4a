// lumitrox-idle's command line: durations, options and the errors for bad ones.
#include "idle/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "idle/autostart.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct DurationCase {
    const char* text;
    std::optional<milliseconds> read;
};

void PrintTo(const DurationCase& duration, std::ostream* out) { *out << '"' << duration.text << '"'; }

class DurationReads : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationReads, AsWritten) {
    const DurationCase& duration = GetParam();
    EXPECT_EQ(idle::parseDuration(duration.text), duration.read) << duration.text;
}

const DurationCase durations[] = {
    {"10m", 10min},
    {"90s", 90s},
    {"1h", 1h},
    {"1h30m", 90min},
    {"1500ms", 1500ms},
    {"2m30s", 150s},
    {"168h", 168h},
    {"169h", std::nullopt},  // longer than a week
    {"1h10081m", std::nullopt},
    {"99999999999999999999999h", std::nullopt},
    {"604800000ms", 168h},  // a week in the smallest unit
    {"604800001ms", std::nullopt},
    {"10080m", 168h},
    {"10081m", std::nullopt},
    // Counts whose product with their unit wraps round a 64-bit number to a short time: 2^57 + 1
    // hours, 2^59 + 1 minutes, 2^61 + 1 seconds, 2^64 + 1 milliseconds are each their unit once.
    {"144115188075855873h", std::nullopt},
    {"576460752303423489m", std::nullopt},
    {"2305843009213693953s", std::nullopt},
    {"18446744073709551617ms", std::nullopt},
    {"1h144115188075855873h", std::nullopt},
    {"9223372036854775808ms", std::nullopt},  // 2^63: negative as a signed count
    {"0s", std::nullopt},
    {"0m0s", std::nullopt},
    {"", std::nullopt},
    {"10", std::nullopt},  // no unit
    {"m", std::nullopt},
    {"10x", std::nullopt},
    {"-5m", std::nullopt},
    {"5 m", std::nullopt},
    {"5m ", std::nullopt},
    {"1d", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, DurationReads, testing::ValuesIn(durations));

struct CommandLine {
    std::vector<std::string_view> arguments;
    idle::Action action;
    milliseconds after;
    bool verbose;
};

void PrintTo(const std::vector<std::string_view>& arguments, std::ostream* out) {
    for (const std::string_view argument : arguments) *out << argument << ' ';
}
void PrintTo(const CommandLine& line, std::ostream* out) { PrintTo(line.arguments, out); }

class CommandLineReads : public testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineReads, IntoOptions) {
    const CommandLine& line = GetParam();
    const idle::ParsedOptions parsed = idle::parseOptions(line.arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.action, line.action);
    EXPECT_EQ(parsed.options.after, line.after);
    EXPECT_EQ(parsed.options.verbose, line.verbose);
}

const CommandLine goodLines[] = {
    {{}, idle::Action::watch, 10min, false},
    {{"--after", "90s"}, idle::Action::watch, 90s, false},
    {{"--after=1h", "--verbose"}, idle::Action::watch, 1h, true},
    {{"--after", "1m", "--after", "2m"}, idle::Action::watch, 2min, false},
    {{"--help"}, idle::Action::help, 10min, false},
    {{"--after", "1m", "-h", "--bogus"}, idle::Action::help, 1min, false},
    {{"--version"}, idle::Action::version, 10min, false},
    {{"--enable", "--after", "5m"}, idle::Action::enable, 5min, false},
    {{"--disable"}, idle::Action::disable, 10min, false},
    {{"--enable", "--enable"}, idle::Action::enable, 10min, false},  // said twice, not contradicted
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineReads, testing::ValuesIn(goodLines));

struct BadLine {
    std::vector<std::string_view> arguments;
    const char* error;
};

void PrintTo(const BadLine& line, std::ostream* out) { PrintTo(line.arguments, out); }

class BadCommandLine : public testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, SaysWhatIsWrong) {
    const BadLine& line = GetParam();
    EXPECT_EQ(idle::parseOptions(line.arguments).error, line.error);
}

const BadLine badLines[] = {
    {{"--bogus"}, "'--bogus' is not an option (try --help)"},
    {{"90s"}, "'90s' is not an option (try --help)"},
    {{"--after"}, "--after needs a duration, such as 10m, 90s or 1h"},
    {{"--after", "10"}, "'10' is not a duration: write a number and a unit, such as 10m, 90s or 1h (at most a week)"},
    {{"--after=0s"}, "'0s' is not a duration: write a number and a unit, such as 10m, 90s or 1h (at most a week)"},
    {{"--verbose", "--after", "1m", "--help=x"}, "'--help=x' is not an option (try --help)"},
    {{"--enable", "--disable"}, "--enable and --disable contradict each other: give one of them"},
    {{"--disable", "--after", "5m", "--enable"}, "--enable and --disable contradict each other: give one of them"},
    {{"--disable", "--disable", "--enable"}, "--enable and --disable contradict each other: give one of them"},
    {{"--after", "144115188075855873h"},
     "'144115188075855873h' is not a duration: write a number and a unit, such as 10m, 90s or 1h (at most a week)"},
};

INSTANTIATE_TEST_SUITE_P(Lines, BadCommandLine, testing::ValuesIn(badLines));

TEST(DurationWritten, ReadsBackTheSame) {
    for (const milliseconds duration : std::vector<milliseconds>{10min, 90s, 1h, 90min, 1500ms, 3723004ms, 168h}) {
        const std::string text = idle::formatDuration(duration);
        EXPECT_EQ(idle::parseDuration(text), duration) << text;
    }
    EXPECT_EQ(idle::formatDuration(90s), "1m30s");
    EXPECT_EQ(idle::formatDuration(10min), "10m");
}

}  // namespace
