#include "platform/win32/toolkit.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "platform/win32/message_box.h"
#include "platform/win32/native/handles.h"
#include "platform/win32/native/text.h"
#include "platform/win32/window.h"
#include "resources/identity.h"

namespace platform::win32 {
namespace {

// Never shown: the windows it owns stay out of the task bar.
UniqueWindow makeOwnerWindow() {
    UniqueWindow owner{
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)};
    if (!owner) throw Failure{"cannot create the owner window"};
    return owner;
}

// Other windows take no input while a modal form is up; those still there get it back after.
class ModalScope {
public:
    ModalScope(const std::vector<Win32Window*>& windows, const FormCore& modal) {
        for (const Win32Window* window : windows) {
            HWND handle = window->handle();
            if (&window->core() != &modal && handle != nullptr && IsWindowEnabled(handle) != FALSE) {
                EnableWindow(handle, FALSE);
                disabled_.push_back(handle);
            }
        }
    }
    ~ModalScope() {
        for (HWND handle : disabled_) {
            if (IsWindow(handle) != FALSE) EnableWindow(handle, TRUE);
        }
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    std::vector<HWND> disabled_;
};

// The density the system reports to the module. A module that declares no awareness of density
// is told 96 by Windows, which then scales its windows itself, so the designs keep their pixels
// there; where the system reports more (Wine with its LogPixels setting), the module scales
// them itself, as on X.
Density reportedDensity() { return Density{static_cast<double>(GetDeviceCaps(screenDc().get(), LOGPIXELSX))}; }

}  // namespace

// The arguments are taken from the wide command line: argv holds them in the ANSI code page,
// which may not carry every character.
Win32Toolkit::Win32Toolkit()
    : ToolkitBase{narrow(argumentText(GetCommandLineW()))},
      classes_{GetModuleHandleW(nullptr)},
      owner_{makeOwnerWindow()} {
    setDensity(reportedDensity());
}

std::unique_ptr<NativeWindow> Win32Toolkit::makeWindow(FormCore& core) {
    return std::make_unique<Win32Window>(*this, core);
}

void Win32Toolkit::messageBox(std::string_view prompt) {
    runMessageBox(prompt);
    rethrowWindowFailure();
}

Size Win32Toolkit::screenPixels() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

bool Win32Toolkit::prevInstance() { return instanceMutex_.anotherInstanceRuns(); }

void Win32Toolkit::doEvents() {
    forms().deliverHeldInput();
    MSG message{};
    while (!forms().ended() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) dispatch(message);
}

Long Win32Toolkit::SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) {
    return ::SystemParametersInfoA(static_cast<UINT>(action), static_cast<UINT>(param),
                                   reinterpret_cast<PVOID>(static_cast<INT_PTR>(pvParam)), static_cast<UINT>(winIni));
}

Long Win32Toolkit::ShowCursor(Long show) { return ::ShowCursor(show); }

void Win32Toolkit::waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) {
    const ModalScope scope{windows_, modal};
    while (stillWaiting() && handleNextMessage()) {
    }
}

void Win32Toolkit::waitForEvents() {
    rethrowWindowFailure();
    handleNextMessage();
}

bool Win32Toolkit::handleNextMessage() {
    if (forms().ended()) return false;
    forms().deliverHeldInput();
    if (forms().ended()) return false;
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) throw Failure{"cannot read the message queue"};
    if (got == 0) {
        forms().end();
        return false;
    }
    dispatch(message);
    return !forms().ended();
}

void Win32Toolkit::windowOpened(Win32Window& window) { windows_.push_back(&window); }

void Win32Toolkit::windowClosed(Win32Window& window) { std::erase(windows_, &window); }

void Win32Toolkit::dispatch(const MSG& message) {
    if (message.message == WM_QUIT) {
        forms().end();
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    rethrowWindowFailure();
}

// The failure that ends the program, shown as the system shows an unhandled one: there is
// no console to write it to.
void showFailure(std::string_view what) noexcept {
    try {
        MessageBoxW(nullptr, widen(what).c_str(), widen(resources::programTitle).c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxW(nullptr, L"The program failed.", nullptr, MB_OK | MB_ICONERROR);
    }
}

}  // namespace platform::win32

namespace platform {

// argc and argv are not used: the toolkit reads the wide command line itself.
std::unique_ptr<Platform> openPlatform(int /*argc*/, char** /*argv*/) {
    return std::make_unique<win32::Win32Toolkit>();
}

void reportFailure(std::string_view what) noexcept { win32::showFailure(what); }

}  // namespace platform
