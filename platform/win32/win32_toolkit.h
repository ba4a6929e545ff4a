// The seam on Windows: Win32 windows drawn with GDI, the user32 routines themselves, a named
// mutex for the previous-instance test and a PeekMessage pump for the event pump.
#pragma once

#include "platform/win32/windows_api.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/toolkit.h"
#include "platform/win32/handles.h"
#include "platform/win32/window_procedure.h"

namespace platform::win32 {

class Win32Form;

class Win32Toolkit final : public Toolkit, public User32 {
public:
    Win32Toolkit();
    ~Win32Toolkit() override;
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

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

    // The toolkit's own loop, after the start-up window's load event: runs until no form is
    // left or the program ends itself.
    void run();
    // Waits for one message and handles it; false once the program is ending.
    bool handleNextMessage();

    void formOpened(Win32Form& form);
    void formClosed(Win32Form& form);
    [[nodiscard]] const std::vector<Win32Form*>& openForms() const { return openForms_; }
    // The hidden window that owns the forms kept out of the task bar.
    [[nodiscard]] HWND owner() const { return owner_.get(); }

private:
    void dispatch(const MSG& message);

    WindowClasses classes_;
    UniqueWindow owner_;
    std::string command_;
    RandomSequence random_;
    std::vector<Win32Form*> openForms_;
    UniqueKernelHandle instanceMutex_;
    std::optional<bool> prevInstance_;
    bool ended_ = false;
};

}  // namespace platform::win32
