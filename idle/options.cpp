#include "idle/options.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace idle {
namespace {

constexpr auto longest = longestDelay;

struct Unit {
    std::string_view suffix;
    std::chrono::milliseconds length;
};
// "ms" before "m", so that the longer suffix is tried first.
constexpr std::array units{Unit{"ms", 1ms}, Unit{"s", 1s}, Unit{"m", 1min}, Unit{"h", 1h}};

std::optional<std::chrono::milliseconds> unitLength(std::string_view& text) {
    for (const Unit& unit : units) {
        if (text.starts_with(unit.suffix)) {
            text.remove_prefix(unit.suffix.size());
            return unit.length;
        }
    }
    return std::nullopt;
}

// The number that the text starts with, taken off it; nullopt for no digits, or for a number
// past a week's milliseconds, which no unit makes a valid duration. Reading stops there, so that
// neither the number nor its product with a unit can wrap round (2^57 + 1 hours would be one).
std::optional<std::uint64_t> leadingCount(std::string_view& text) {
    std::uint64_t count = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0; ++digits) {
        count = count * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (count > static_cast<std::uint64_t>(longest.count())) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return count;
}

// 'text', built by appending: GCC 12 warns wrongly (-Wrestrict) about a chain of + here.
std::string quoted(std::string_view text) {
    std::string result{"'"};
    result.append(text);
    result.push_back('\'');
    return result;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::chrono::milliseconds total{0};
    while (!text.empty()) {
        const auto count = leadingCount(text);
        if (!count) return std::nullopt;
        const auto length = unitLength(text);
        if (!length) return std::nullopt;
        total += *length * static_cast<std::int64_t>(*count);
        if (total > longest) return std::nullopt;
    }
    if (total <= 0ms) return std::nullopt;
    return total;
}

ParsedOptions parseOptions(std::span<const std::string_view> arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::optional<std::string_view> duration;
        if (argument == "--help" || argument == "-h") {
            options.action = Action::help;
            return parsed;
        } else if (argument == "--version") {
            options.action = Action::version;
            return parsed;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--enable" || argument == "--disable") {
            const Action action = argument == "--enable" ? Action::enable : Action::disable;
            if (options.action != Action::watch && options.action != action) {
                parsed.error = "--enable and --disable contradict each other: give one of them";
                return parsed;
            }
            options.action = action;
        } else if (argument == "--after") {
            if (i + 1 == arguments.size()) {
                parsed.error = "--after needs a duration, such as 10m, 90s or 1h";
                return parsed;
            }
            duration = arguments[++i];
        } else if (argument.starts_with("--after=")) {
            duration = argument.substr(std::string_view{"--after="}.size());
        } else {
            parsed.error = quoted(argument) + " is not an option (try --help)";
            return parsed;
        }
        if (duration) {
            const auto after = parseDuration(*duration);
            if (!after) {
                parsed.error = quoted(*duration) +
                               " is not a duration: write a number and a unit, such as 10m, 90s or 1h "
                               "(at most a week)";
                return parsed;
            }
            options.after = *after;
        }
    }
    return parsed;
}

std::string usage() {
    return "Usage: lumitrox-idle [--after DURATION] [--verbose]\n"
           "       lumitrox-idle --enable [--after DURATION]\n"
           "       lumitrox-idle --disable\n"
           "Starts the Lumitrox show (lumitrox /s, from this program's folder) after DURATION without\n"
           "keyboard or pointer input (default 10m; for instance 90s, 10m, 1h, 1h30m), and again each\n"
           "time the seat has been left that long; never while a program asks the desktop to stay awake.\n"
           "\n"
           "  --after DURATION  how long the seat stays without input before the show starts\n"
           "  --verbose         one line on standard error for each decision\n"
           "  --enable          start lumitrox-idle at every login (with the --after given)\n"
           "  --disable         no longer start it at login\n"
           "  --help            this text\n"
           "  --version         the version\n";
}

}  // namespace idle
