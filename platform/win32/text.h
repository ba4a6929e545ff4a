// Text between the window modules (UTF-8) and the wide-character Windows API (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Raises Failure on text that is not valid UTF-8 / UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The argument text of a full command line: the program name is skipped (quoted or not),
// then the blanks that separate it from the arguments.
std::wstring_view argumentText(std::wstring_view commandLine);

}  // namespace platform::win32
