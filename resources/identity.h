// The program's names, as the shell, the host and the toolkit see them.
#pragma once

#include <string_view>

namespace resources {

inline constexpr std::string_view programName = "lumitrox";
inline constexpr std::string_view programTitle = "QuorvixVer0.8";

}  // namespace resources
