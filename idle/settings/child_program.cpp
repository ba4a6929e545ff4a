#include "idle/settings/child_program.h"

#include <FL/Fl.H>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "idle/process_descriptor.h"

extern char** environ;

namespace idle::settings {

ChildProgram::~ChildProgram() {
    if (!running()) return;
    // The program goes on by itself (a show ends at a touch); only the watch on it ends here.
    Fl::remove_fd(pidfd_);
    close(pidfd_);
}

bool ChildProgram::start(const std::string& program, const std::string& argument, std::string& error) {
    if (running()) return true;
    std::array<char*, 3> arguments{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments.data(), environ);
    if (result != 0) {
        error = "cannot start " + program + ": " + std::strerror(result);
        return false;
    }
    // Our child, not yet collected: its number cannot name another process in between.
    pid_ = pid;
    pidfd_ = openPidfd(pid);
    if (pidfd_ < 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid_ = -1;
        error = std::string{"cannot watch "} + program + ": " + std::strerror(errno);
        return false;
    }
    Fl::add_fd(pidfd_, FL_READ, &ChildProgram::onEnded, this);
    return true;
}

void ChildProgram::end() {
    if (!running()) return;
    // Through its descriptor, which names this process alone; a program that does not end at
    // once is killed.
    constexpr int endingTimeoutMs = 5000;
    signalPidfd(pidfd_, SIGTERM);
    pollfd ended{.fd = pidfd_, .events = POLLIN, .revents = 0};
    if (poll(&ended, 1, endingTimeoutMs) != 1) signalPidfd(pidfd_, SIGKILL);
    collect();
}

void ChildProgram::onEnded(int /*fd*/, void* data) { static_cast<ChildProgram*>(data)->collect(); }

void ChildProgram::collect() {
    Fl::remove_fd(pidfd_);
    waitpid(pid_, nullptr, 0);
    close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    if (ended_) ended_();
}

}  // namespace idle::settings
