// Text as the window modules take it: the first characters of a text, and upper-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The first n characters of UTF-8 text (a character may span several bytes), or all of it.
std::string left(std::string_view text, std::size_t n);
// Upper-cases the ASCII letters; other characters stay as they are.
std::string upper(std::string_view text);

}  // namespace platform
