#include "platform/win32/message_box.h"

#include "platform/win32/native/text.h"
#include "platform/win32/native/windows_api.h"
#include "resources/identity.h"

namespace platform::win32 {

void runMessageBox(std::string_view prompt) {
    MessageBoxW(nullptr, widen(prompt).c_str(), widen(resources::programTitle).c_str(), MB_OK);
}

}  // namespace platform::win32
