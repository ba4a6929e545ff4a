// A form's window on Win32: one top-level window built hidden from its design, with child
// windows for its controls, carrying out what the form core decides. Drawing is handed to the
// screen when the core asks, since the show keeps the thread busy between its pumps.
#pragma once

#include "platform/win32/native/windows_api.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/form_core.h"
#include "platform/win32/native/handles.h"
#include "platform/win32/native/window_procedure.h"

namespace platform::win32 {

class LabelWindow;
class PictureWindow;
class Win32Toolkit;

class Win32Window final : public NativeWindow, public MessageTarget {
public:
    Win32Window(Win32Toolkit& toolkit, FormCore& core);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    std::unique_ptr<NativePictureBox> addPictureBox(const PictureBoxDesign& design) override;
    std::unique_ptr<NativeTimer> addTimer(const TimerDesign& design, std::function<void()> tick) override;
    void addLabel(const LabelDesign& design) override;
    void addImage(const ImageDesign& design) override;
    void addButton(const ButtonDesign& design, std::function<void()> onClick) override;

    void show(ShowStyle style, std::optional<ButtonNumber> focus) override;
    [[nodiscard]] bool shown() const override;
    void hide() override;
    void destroy() override;
    void drawNow() override;

    void setBackColor(Color color) override;
    [[nodiscard]] Size outerSize() const override;
    void moveOuterLeft(int left) override;
    void moveOuterTop(int top) override;
    [[nodiscard]] Desk desk() const override;
    [[nodiscard]] std::optional<Point> restingPointer() const override;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    [[nodiscard]] HWND handle() const { return window_.get(); }
    [[nodiscard]] const FormCore& core() const { return core_; }

private:
    struct Button {
        HWND window;
        std::function<void()> onClick;
    };
    class Win32Timer;

    HFONT font();
    [[nodiscard]] RECT outerRect() const;
    void moveTo(int left, int top);
    void followDesk();
    void focusFirstControl() const;
    void raiseTimer(WPARAM id) const;
    void raiseButtonClick(HWND button) const;

    Win32Toolkit& toolkit_;
    FormCore& core_;
    const FormDesign& design_;
    UniqueBrush back_;
    UniqueFont ownFont_;  // the design's font, once a control needs it
    UniqueIcon icon_;
    std::vector<std::unique_ptr<PictureWindow>> pictureWindows_;
    std::vector<std::unique_ptr<LabelWindow>> labels_;
    std::vector<Win32Timer*> timers_;  // owned by the form core
    std::vector<Button> buttons_;      // by button number
    std::optional<ButtonNumber> focus_;
    std::optional<POINT> cursorAtShow_;  // on the screen, as the window was last shown
    // Declared last, so destroyed first: the window and its children go before the objects
    // that answer their messages.
    UniqueWindow window_;
};

}  // namespace platform::win32
