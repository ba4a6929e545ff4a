// The message box on FLTK: the prompt, one OK button, the program title as caption, no icon.
#pragma once

#include <string_view>

#include "platform/density.h"

namespace platform::fltk {

// Returns once the user has dismissed it. Its text and button are sized for the screen's density.
void runMessageBox(std::string_view prompt, const Density& density);

}  // namespace platform::fltk
