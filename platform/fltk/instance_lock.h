// The previous-instance test on Linux: a name that one instance of this user holds while it
// runs, for its place: the X server and screen, and the host's window it plays in.
#pragma once

#include <string>

namespace platform::fltk {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another instance holds the name; otherwise this one takes it (if it can) and
    // keeps it until it ends. Asked again, an instance that holds it says false.
    bool anotherInstanceRuns(const std::string& place);

private:
    int socket_ = -1;
};

}  // namespace platform::fltk
