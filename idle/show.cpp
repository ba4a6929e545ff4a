#include "idle/show.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "idle/process_descriptor.h"
#include "idle/this_program.h"

extern char** environ;

namespace idle {
namespace {

constexpr int endWaitMs = 5000;

}  // namespace

std::string Show::besideThisProgram() { return idle::besideThisProgram("lumitrox"); }

Show::Start Show::start(std::string& error) {
    if (running()) return Start::started;
    // The watcher blocks the signals it reads through its descriptor; the show gets them as
    // usual, with their default actions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::array<char*, 3> arguments{const_cast<char*>(program_.c_str()), const_cast<char*>("/s"), nullptr};
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program_.c_str(), nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result == ENOENT) {
        error = "the show " + program_ + " is gone (was Lumitrox removed?): the watcher ends";
        return Start::programGone;
    }
    if (result != 0) {
        error = "cannot start " + program_ + ": " + std::strerror(result);
        return Start::failed;
    }
    // The child is ours and not yet collected, so its pid cannot be reused in between.
    const int fd = openPidfd(pid);
    if (fd < 0) {
        error = std::string{"cannot watch the show: "} + std::strerror(errno);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return Start::failed;
    }
    pid_ = pid;
    pidfd_ = fd;
    return Start::started;
}

std::string Show::collect() {
    int status = 0;
    waitpid(pid_, &status, 0);
    close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    if (WIFSIGNALED(status)) return std::string{"killed by signal "} + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

void Show::end() {
    if (!running()) return;
    signalPidfd(pidfd_, SIGTERM);
    pollfd ended{pidfd_, POLLIN, 0};
    if (poll(&ended, 1, endWaitMs) <= 0) signalPidfd(pidfd_, SIGKILL);
    collect();
}

EventLoop::Watch Show::watch(std::function<void(const std::string& how)> ended) {
    return EventLoop::Watch{
        .descriptor = [this] { return pidfd_; },
        .prepare = {},
        .dispatch = [this, ended](short /*revents*/) { ended(collect()); },
        .timeout = {},
    };
}

}  // namespace idle
