// The one exception type the seam raises for a failure that ends the program. It derives from
// std::exception alone: the library's std::runtime_error keeps its text in a separate string
// type whose code, with what it drags in, would nearly double the static Windows module.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace platform {

class Failure : public std::exception {
public:
    explicit Failure(std::string message) : message_{std::move(message)} {}
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace platform
