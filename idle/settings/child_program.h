// A program the settings window starts beside itself (the show, the /C window), collected when it
// ends so that it leaves no process behind, while the window goes on answering.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace idle::settings {

class ChildProgram {
public:
    // `ended` is called from the window's loop once the program has ended.
    explicit ChildProgram(std::function<void()> ended) : ended_{std::move(ended)} {}
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // False, with the reason in `error`, when it could not be started; one at a time.
    bool start(const std::string& program, const std::string& argument, std::string& error);
    [[nodiscard]] bool running() const { return pidfd_ >= 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Ends the program, if it runs, and collects it: a window that belongs to ours closes
    // with it.
    void end();

private:
    static void onEnded(int fd, void* data);
    void collect();

    std::function<void()> ended_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

}  // namespace idle::settings
