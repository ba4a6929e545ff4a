// A form window's input on Win32, turned into the form core's terms: mouse buttons, pointer
// moves, keys, close requests and the end of the session.
#pragma once

#include "platform/win32/native/windows_api.h"

#include <optional>

namespace platform {
class FormCore;
class FormRegistry;
}  // namespace platform

namespace platform::win32 {

// The message's result when it was input for the core; nullopt for any other message, which
// the window handles itself.
std::optional<LRESULT> routeInput(FormCore& core, FormRegistry& forms, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam);

}  // namespace platform::win32
