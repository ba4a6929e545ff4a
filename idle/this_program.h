// Where this program's own executable is.
#pragma once

#include <string>
#include <string_view>

namespace idle {

// The absolute path of the running executable; empty when the system does not tell it.
std::string thisProgramPath();
// The program of that name in this program's folder (the name alone when the folder is unknown).
std::string besideThisProgram(std::string_view name);

}  // namespace idle
