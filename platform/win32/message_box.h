// The message box on Win32: the prompt, one OK button, the program title as caption, no icon.
#pragma once

#include <string_view>

namespace platform::win32 {

// Returns once the user has dismissed it.
void runMessageBox(std::string_view prompt);

}  // namespace platform::win32
