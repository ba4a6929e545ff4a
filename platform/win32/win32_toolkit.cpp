#include "platform/win32/win32_toolkit.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "platform/program.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_form.h"
#include "resources/identity.h"

namespace platform::win32 {
namespace {

// Never shown: the windows it owns stay out of the task bar.
UniqueWindow makeOwnerWindow() {
    UniqueWindow owner{
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)};
    if (!owner) throw std::runtime_error{"cannot create the owner window"};
    return owner;
}

// One name per session: the instance that made the mutex first holds it until it ends.
std::wstring instanceMutexName() { return L"Local\\" + widen(resources::programName) + L".instance"; }

// The failure that ends the program, shown as the system shows an unhandled one: there is
// no console to write it to.
void reportFailure(const char* what) noexcept {
    try {
        MessageBoxW(nullptr, widen(what).c_str(), widen(resources::programTitle).c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxW(nullptr, L"The program failed.", nullptr, MB_OK | MB_ICONERROR);
    }
}

}  // namespace

// The arguments are taken from the wide command line: argv holds them in the ANSI code page,
// which may not carry every character.
Win32Toolkit::Win32Toolkit()
    : classes_{GetModuleHandleW(nullptr)},
      owner_{makeOwnerWindow()},
      command_{narrow(argumentText(GetCommandLineW()))} {}

Win32Toolkit::~Win32Toolkit() = default;

std::unique_ptr<Form> Win32Toolkit::createForm(const FormDesign& design, FormEvents events) {
    return std::make_unique<Win32Form>(*this, design, std::move(events));
}

void Win32Toolkit::messageBox(std::string_view prompt) {
    MessageBoxW(nullptr, widen(prompt).c_str(), widen(resources::programTitle).c_str(), MB_OK);
    rethrowWindowFailure();
}

double Win32Toolkit::screenWidth() { return GetSystemMetrics(SM_CXSCREEN) * double{twipsPerPixel}; }
double Win32Toolkit::screenHeight() { return GetSystemMetrics(SM_CYSCREEN) * double{twipsPerPixel}; }

std::string Win32Toolkit::command() { return command_; }

bool Win32Toolkit::prevInstance() {
    if (!prevInstance_) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, instanceMutexName().c_str());
        const bool existed = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
        if (existed) {
            CloseHandle(mutex);  // the first instance alone keeps it
        } else {
            instanceMutex_.reset(mutex);
        }
        prevInstance_ = existed;
    }
    return *prevInstance_;
}

double Win32Toolkit::rnd() { return random_.next(); }

void Win32Toolkit::doEvents() {
    MSG message{};
    while (!ended_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) dispatch(message);
}

void Win32Toolkit::end() { ended_ = true; }

Long Win32Toolkit::SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) {
    return ::SystemParametersInfoA(static_cast<UINT>(action), static_cast<UINT>(param),
                                   reinterpret_cast<PVOID>(static_cast<INT_PTR>(pvParam)), static_cast<UINT>(winIni));
}

Long Win32Toolkit::ShowCursor(Long show) { return ::ShowCursor(show); }

void Win32Toolkit::run() {
    rethrowWindowFailure();
    while (!ended_ && !openForms_.empty() && handleNextMessage()) {
    }
}

bool Win32Toolkit::handleNextMessage() {
    if (ended_) return false;
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) throw std::runtime_error{"cannot read the message queue"};
    if (got == 0) {
        ended_ = true;
        return false;
    }
    dispatch(message);
    return !ended_;
}

void Win32Toolkit::dispatch(const MSG& message) {
    if (message.message == WM_QUIT) {
        ended_ = true;
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    rethrowWindowFailure();
}

void Win32Toolkit::formOpened(Win32Form& form) { openForms_.push_back(&form); }

void Win32Toolkit::formClosed(Win32Form& form) { std::erase(openForms_, &form); }

}  // namespace platform::win32

// What std::terminate calls when an exception escapes everything. The library's own handler
// writes the exception's demangled type to stderr, which a GUI program does not have, and
// brings a demangler and a printf engine into the static build (about 70 KB). Defined here,
// beside runProgram, so that the static link takes this definition and not the library's.
void __gnu_cxx::__verbose_terminate_handler() {
    platform::win32::reportFailure("The program met an error it cannot recover from.");
    std::abort();
}

namespace platform {

// argc and argv are not used: the toolkit reads the wide command line itself.
int runProgram(int /*argc*/, char** /*argv*/, const StartupFactory& makeStartupWindow) {
    try {
        win32::Win32Toolkit toolkit;
        const auto startup = makeStartupWindow(Machine{toolkit, toolkit});
        startup->form().load();
        toolkit.run();
        return 0;
    } catch (const std::exception& error) {
        win32::reportFailure(error.what());
        return 1;
    }
}

}  // namespace platform
