// The module entry hands control to the toolkit: it builds the start-up window hidden, raises
// its load event, then runs the toolkit's own loop until no window is left or the program
// ends itself.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/toolkit.h"

namespace platform {

class FormRegistry;

class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    virtual Form& form() = 0;
};

using StartupFactory = std::function<std::unique_ptr<StartupWindow>(Machine machine)>;

int runProgram(int argc, char** argv, const StartupFactory& makeStartupWindow);

// What each system's toolkit gives the start-up: the machine for the window modules, and the
// forms whose loop it runs.
class Platform {
public:
    virtual ~Platform() = default;
    virtual Machine machine() = 0;
    virtual FormRegistry& forms() = 0;
};

// Defined by the toolkit the program is linked with.
std::unique_ptr<Platform> openPlatform(int argc, char** argv);
// Tells the user of a failure that ends the program, where that system tells such things.
void reportFailure(std::string_view what) noexcept;

}  // namespace platform
