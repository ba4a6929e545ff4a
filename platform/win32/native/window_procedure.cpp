#include "platform/win32/native/window_procedure.h"

#include <array>
#include <exception>
#include <utility>

#include "platform/failure.h"

namespace platform::win32 {
namespace {

std::exception_ptr pendingFailure;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto& creation = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation.lpCreateParams));
    }
    auto* target = reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        target = nullptr;
    }
    if (target == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return target->handleMessage(window, message, wParam, lParam);
    } catch (...) {
        if (!pendingFailure) pendingFailure = std::current_exception();
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

WindowClasses::WindowClasses(HINSTANCE instance) : instance_{instance} {
    const std::array classes{formClass, pictureClass, labelClass};
    for (const wchar_t* name : classes) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = name;
        if (RegisterClassExW(&windowClass) == 0) throw Failure{"cannot register a window class"};
    }
}

WindowClasses::~WindowClasses() {
    for (const wchar_t* name : {formClass, pictureClass, labelClass}) UnregisterClassW(name, instance_);
}

HWND createWindow(const wchar_t* windowClass, DWORD exStyle, DWORD style, const std::wstring& text,
                  const WindowPlacement& placement, HWND parent, MessageTarget& target) {
    HWND window =
        CreateWindowExW(exStyle, windowClass, text.c_str(), style, placement.left, placement.top, placement.width,
                        placement.height, parent, nullptr, GetModuleHandleW(nullptr), &target);
    if (window == nullptr) throw Failure{"cannot create a window"};
    return window;
}

void rethrowWindowFailure() {
    if (pendingFailure) std::rethrow_exception(std::exchange(pendingFailure, nullptr));
}

}  // namespace platform::win32
