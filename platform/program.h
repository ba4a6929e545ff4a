// The module entry hands control to the toolkit: it builds the start-up window hidden, raises
// its load event, then runs the toolkit's own loop until no window is left or the program
// ends itself.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit.h"

namespace platform {

class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    virtual Form& form() = 0;
};

using StartupFactory = std::function<std::unique_ptr<StartupWindow>(Machine machine)>;

int runProgram(int argc, char** argv, const StartupFactory& makeStartupWindow);

}  // namespace platform
