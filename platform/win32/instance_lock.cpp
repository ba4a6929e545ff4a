#include "platform/win32/instance_lock.h"

#include <string>

#include "platform/win32/native/text.h"
#include "resources/identity.h"

namespace platform::win32 {
namespace {

// One name per session: the instance that made the mutex first holds it until it ends.
std::wstring instanceMutexName() { return L"Local\\" + widen(resources::programName) + L".instance"; }

}  // namespace

bool InstanceMutex::anotherInstanceRuns() {
    if (!answer_) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, instanceMutexName().c_str());
        const bool existed = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
        if (existed) {
            CloseHandle(mutex);  // the first instance alone keeps it
        } else {
            mutex_.reset(mutex);
        }
        answer_ = existed;
    }
    return *answer_;
}

}  // namespace platform::win32
