// The previous-instance test on Windows: a named mutex that the first instance of the session
// holds while it runs.
#pragma once

#include <optional>

#include "platform/win32/native/handles.h"

namespace platform::win32 {

class InstanceMutex {
public:
    // True when another instance made the mutex first; the answer is kept for later calls.
    bool anotherInstanceRuns();

private:
    UniqueKernelHandle mutex_;
    std::optional<bool> answer_;
};

}  // namespace platform::win32
