// The floor for start-up measurements: a Win32 program that registers a class, creates a
// window, destroys it and ends, built and linked like the module. measure_startup.py runs it
// beside "lumitrox.scr /P".
#include <windows.h>

int main() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MinimalWindow";
    if (RegisterClassExW(&windowClass) == 0) return 1;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Minimal", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) return 1;
    DestroyWindow(window);
    return 0;
}
