#include "platform/program.h"

#include <exception>

#include "platform/form_core.h"

namespace platform {

int runProgram(int argc, char** argv, const StartupFactory& makeStartupWindow) {
    try {
        const auto platform = openPlatform(argc, argv);
        const auto startup = makeStartupWindow(platform->machine());
        try {
            startup->form().load();
            platform->forms().run();
        } catch (const ProgramEnded&) {
            // Ended from outside; every form has been closed on the way.
        }
        return 0;
    } catch (const std::exception& error) {
        reportFailure(error.what());
        return 1;
    }
}

}  // namespace platform
