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

std::string besideThisProgram(std::string_view name) {
    const std::string self = thisProgramPath();
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string{} : self.substr(0, slash + 1)) + std::string{name};
}

}  // namespace idle
