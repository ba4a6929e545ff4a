#include "platform/win32/form_input.h"

#include "platform/form_core.h"

namespace platform::win32 {
namespace {

Modifiers heldModifiers(bool shift, bool control) {
    return {.shift = shift, .control = control, .alt = GetKeyState(VK_MENU) < 0};
}

Modifiers keyModifiers() { return heldModifiers(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0); }

// The mouse message's key flags.
Modifiers mouseModifiers(WPARAM keys) { return heldModifiers((keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0); }

HeldButtons mouseButtons(WPARAM keys) {
    return {.left = (keys & MK_LBUTTON) != 0, .right = (keys & MK_RBUTTON) != 0, .middle = (keys & MK_MBUTTON) != 0};
}

int signedLow(LPARAM value) { return static_cast<short>(LOWORD(value)); }
int signedHigh(LPARAM value) { return static_cast<short>(HIWORD(value)); }

// A press on the window captures the mouse, so that its release comes back here wherever it
// happens; the core raises a click when the same button is released.
LRESULT press(FormCore& core, HWND window, MouseButton button) {
    core.buttonPressed(button);
    SetCapture(window);
    return 0;
}

// Released before the capture goes: letting it go reports the press as abandoned.
LRESULT release(FormCore& core, HWND window, MouseButton button) {
    core.buttonReleased(button);
    if (GetCapture() == window) ReleaseCapture();
    return 0;
}

}  // namespace

std::optional<LRESULT> routeInput(FormCore& core, FormRegistry& forms, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        core.pointerMoved(signedLow(lParam), signedHigh(lParam), mouseButtons(wParam), mouseModifiers(wParam));
        return 0;
    case WM_LBUTTONDOWN: return press(core, window, MouseButton::left);
    case WM_RBUTTONDOWN: return press(core, window, MouseButton::right);
    case WM_MBUTTONDOWN: return press(core, window, MouseButton::middle);
    case WM_LBUTTONUP: return release(core, window, MouseButton::left);
    case WM_RBUTTONUP: return release(core, window, MouseButton::right);
    case WM_MBUTTONUP: return release(core, window, MouseButton::middle);
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window) core.pressAbandoned();
        return 0;
    case WM_KEYDOWN: core.keyPressed(static_cast<Integer>(wParam & 0xFFFFU), keyModifiers()); return 0;
    case WM_SYSKEYDOWN:  // Alt combinations: the event sees them, and the system still acts on them
        core.keyPressed(static_cast<Integer>(wParam & 0xFFFFU), keyModifiers());
        return std::nullopt;
    case WM_CLOSE:  // the close box, the system menu, Alt+F4, or another program's request
        core.closeRequested();
        return 0;
    case WM_QUERYENDSESSION: return TRUE;  // nothing to save: the session may end
    case WM_ENDSESSION:
        // The process may be ended as soon as this returns: every form closes now, so that
        // the screen-saver flag is on again.
        if (wParam != FALSE) forms.terminate();
        return 0;
    default: return std::nullopt;
    }
}

}  // namespace platform::win32
