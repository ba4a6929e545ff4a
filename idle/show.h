// The show: `lumitrox /s` from this program's own folder, one at a time, watched through its
// process descriptor.
#pragma once

#include <string>
#include <sys/types.h>

#include "idle/event_loop.h"

namespace idle {

class Show {
public:
    explicit Show(std::string program) : program_{std::move(program)} {}
    // The lumitrox beside this program.
    static std::string besideThisProgram();
    ~Show() { end(); }
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    enum class Start { started, failed, programGone };
    // With the reason in `error` when it did not start: programGone when the program is no
    // longer there (its package was removed while the watcher ran), which no later try mends.
    Start start(std::string& error);
    [[nodiscard]] bool running() const { return pidfd_ >= 0; }
    // Ends a running show (SIGTERM, then SIGKILL if it has not ended within a few seconds) and
    // collects it.
    void end();
    // Its place in the loop: `ended` is called once the show's process has ended, however it
    // ended (a crash included), with how it ended.
    EventLoop::Watch watch(std::function<void(const std::string& how)> ended);

private:
    std::string collect();

    const std::string program_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

}  // namespace idle
