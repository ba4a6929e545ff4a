#include "idle/this_program.h"

#include <limits.h>
#include <unistd.h>

#include <array>

namespace idle {

std::string thisProgramPath() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    return std::string(path.data(), static_cast<std::size_t>(length));
}

}  // namespace idle
