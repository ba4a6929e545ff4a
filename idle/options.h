// The command line of lumitrox-idle.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace idle {

using namespace std::chrono_literals;

// The longest delay there is: a week.
constexpr std::chrono::milliseconds longestDelay = std::chrono::hours{24 * 7};

enum class Action { watch, help, version, enable, disable };

struct Options {
    Action action = Action::watch;
    std::chrono::milliseconds after = 10min;
    bool verbose = false;
};

// The options, or the one line that says what is wrong with them.
struct ParsedOptions {
    Options options;
    std::string error;
};

ParsedOptions parseOptions(std::span<const std::string_view> arguments);

// "10m", "90s", "1h", "1h30m", "1500ms": a positive time of at most a week; nullopt otherwise.
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// The text of --help.
std::string usage();

}  // namespace idle
