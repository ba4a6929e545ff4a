// The message box on FLTK: the prompt, one OK button, the program title as caption, no icon.
#pragma once

#include <string_view>

namespace platform::fltk {

// Returns once the user has dismissed it.
void runMessageBox(std::string_view prompt);

}  // namespace platform::fltk
