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
#include "platform/program.h"
#include "platform/random_sequence.h"
#include "platform/toolkit.h"
#include "platform/win32/native/handles.h"
#include "platform/win32/instance_lock.h"
#include "platform/win32/native/window_procedure.h"

namespace platform::win32 {

class Win32Window;

class Win32Toolkit final : public Platform, public Toolkit, public User32, public EventLoop {
public:
    Win32Toolkit();
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

    // Platform
    Machine machine() override { return {*this, *this}; }
    FormRegistry& forms() override { return forms_; }

    // Toolkit
    std::unique_ptr<Form> createForm(const FormDesign& design, FormEvents events) override;
    void messageBox(std::string_view prompt) override;
    double screenWidth() override;
    double screenHeight() override;
    std::string command() override;
    bool prevInstance() override;
    double rnd() override;
    void doEvents() override;
    void end() override;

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
    // Waits for one message and handles it; false once the program is ending.
    bool handleNextMessage();
    void dispatch(const MSG& message);

    FormRegistry forms_{*this};
    WindowClasses classes_;
    UniqueWindow owner_;
    std::string command_;
    RandomSequence random_;
    InstanceMutex instanceMutex_;
    std::vector<Win32Window*> windows_;
};

// Tells the user of a failure where a program without a console can: a message box.
void showFailure(std::string_view what) noexcept;

}  // namespace platform::win32
