// One window procedure for all our windows: each message goes to the object that made the
// window, and a failure in a handler is carried back to the message pump.
#pragma once

#include "platform/design.h"
#include "platform/win32/native/windows_api.h"

#include <string>

namespace platform::win32 {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    MessageTarget() = default;
    MessageTarget(const MessageTarget&) = default;
    MessageTarget& operator=(const MessageTarget&) = default;
};

inline constexpr const wchar_t* formClass = L"LumitroxForm";
inline constexpr const wchar_t* pictureClass = L"LumitroxPicture";
inline constexpr const wchar_t* labelClass = L"LumitroxLabel";

// Registers our window classes for as long as it lives.
class WindowClasses {
public:
    explicit WindowClasses(HINSTANCE instance);
    ~WindowClasses();
    WindowClasses(const WindowClasses&) = delete;
    WindowClasses& operator=(const WindowClasses&) = delete;

private:
    HINSTANCE instance_;
};

// A window's place and size in pixels.
using WindowPlacement = Rect;

// Makes a window of one of our classes whose messages go to `target`.
HWND createWindow(const wchar_t* windowClass, DWORD exStyle, DWORD style, const std::wstring& text,
                  const WindowPlacement& placement, HWND parent, MessageTarget& target);

// Exceptions cannot travel through the system's frames between DispatchMessage and a window
// procedure: the procedure keeps the first one, and the pump rethrows it once the system has
// handed control back.
void rethrowWindowFailure();

}  // namespace platform::win32
