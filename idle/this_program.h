// Where this program's own executable is.
#pragma once

#include <string>

namespace idle {

// The absolute path of the running executable; empty when the system does not tell it.
std::string thisProgramPath();

}  // namespace idle
