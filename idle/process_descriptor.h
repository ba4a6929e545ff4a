// A process descriptor (pidfd): it names one process for as long as it is open, so a signal sent
// through it never reaches another process that was later given the same number.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace idle {

// Straight to the kernel: some of Debian 12's <sys/pidfd.h> declare these calls without C
// linkage, and a C++ caller then links against names that the C library does not have.
inline int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
inline void signalPidfd(int pidfd, int signal) { syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0); }

// Closes its descriptor when it goes.
class ProcessDescriptor {
public:
    explicit ProcessDescriptor(pid_t pid) : fd_{openPidfd(pid)} {}
    ~ProcessDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    ProcessDescriptor(const ProcessDescriptor&) = delete;
    ProcessDescriptor& operator=(const ProcessDescriptor&) = delete;

    [[nodiscard]] bool open() const { return fd_ >= 0; }
    [[nodiscard]] int get() const { return fd_; }

private:
    const int fd_;
};

}  // namespace idle
