// The seam on Windows: Win32 windows drawn with GDI, the user32 routines themselves, a named
// mutex for the previous-instance test and a PeekMessage pump for the event pump. The forms'
// logic is the form core's; this toolkit runs the message loop and answers the toolkit's
// questions.
#pragma once

#include "platform/win32/native/windows_api.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/form_core.h"
#include "platform/toolkit_base.h"
#include "platform/win32/native/handles.h"
#include "platform/win32/instance_lock.h"
#include "platform/win32/native/window_procedure.h"

namespace platform::win32 {

class Win32Window;

class Win32Toolkit final : public ToolkitBase {
public:
    Win32Toolkit();

    // Toolkit
    void messageBox(std::string_view prompt) override;
    bool prevInstance() override;
    void doEvents() override;

    // User32: passed straight through, with the arguments as the window modules give them.
    Long SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) override;
    Long ShowCursor(Long show) override;

    // EventLoop
    void waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) override;
    void waitForEvents() override;

    // The hidden window that owns the forms kept out of the task bar.
    [[nodiscard]] HWND owner() const { return owner_.get(); }
    // The windows of the forms, for a modal form to keep the others from input.
    void windowOpened(Win32Window& window);
    void windowClosed(Win32Window& window);

private:
    std::unique_ptr<NativeWindow> makeWindow(FormCore& core) override;
    Size screenPixels() override;
    // Waits for one message and handles it; false once the program is ending.
    bool handleNextMessage();
    void dispatch(const MSG& message);

    WindowClasses classes_;
    UniqueWindow owner_;
    InstanceMutex instanceMutex_;
    std::vector<Win32Window*> windows_;
};

// Tells the user of a failure where a program without a console can: a message box.
void showFailure(std::string_view what) noexcept;

}  // namespace platform::win32
