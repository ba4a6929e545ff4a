// Text between the window modules (UTF-8) and the wide-character Windows API (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Raises Failure on text that is not valid UTF-8.
std::wstring widen(std::string_view utf8);
// A code unit that is not valid UTF-16 (a lone surrogate) becomes U+FFFD: the command line
// comes from whoever starts the program and may hold anything.
std::string narrow(std::wstring_view utf16);

// The argument text of a full command line: the program name is skipped (quoted or not),
// then the blanks that separate it from the arguments.
std::wstring_view argumentText(std::wstring_view commandLine);

}  // namespace platform::win32
