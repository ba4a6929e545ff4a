// Reading a density from a setting's text, apart from the rest: only the X toolkit reads one, and
// the Windows module, which links what it calls object by object, stays without the number
// parser it would bring.
#include <algorithm>
#include <charconv>

#include "platform/density.h"

namespace platform {

Density Density::fromSetting(std::optional<std::string_view> text) {
    if (!text) return {};
    const std::string_view trimmed = text->substr(0, text->find_last_not_of(" \t\n") + 1);
    const std::string_view number = trimmed.substr(std::min(trimmed.find_first_not_of(" \t"), trimmed.size()));
    double dotsPerInch = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), dotsPerInch);
    if (error != std::errc{} || end != number.data() + number.size()) return {};
    return Density{dotsPerInch};
}

}  // namespace platform
