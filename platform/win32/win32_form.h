// A form on Win32: one top-level window built hidden from its design, with child windows for
// its controls. Every change of colour, picture, place or visibility is painted before the
// call returns, since the show keeps the thread busy between its pumps.
#pragma once

#include "platform/win32/windows_api.h"

#include <functional>
#include <memory>
#include <vector>

#include "platform/toolkit.h"
#include "platform/win32/handles.h"
#include "platform/win32/window_procedure.h"

namespace platform::win32 {

class LabelWindow;
class PictureWindow;
class Win32PictureBox;
class Win32Timer;
class Win32Toolkit;

class Win32Form final : public Form, public MessageTarget {
public:
    Win32Form(Win32Toolkit& toolkit, const FormDesign& design, FormEvents events);
    ~Win32Form() override;
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    PictureBox& addPictureBox(const PictureBoxDesign& design) override;
    Timer& addTimer(const TimerDesign& design, std::function<void()> onTimer) override;
    void addLabel(const LabelDesign& design) override;
    void addImage(const ImageDesign& design) override;
    void addButton(const ButtonDesign& design, std::function<void()> onClick) override;

    void load() override;
    void show(ShowStyle style) override;
    void hide() override;
    void close() override;

    void setBackColor(Color color) override;
    [[nodiscard]] double width() const override;
    [[nodiscard]] double height() const override;
    void setLeft(double left) override;
    void setTop(double top) override;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // For the controls and the toolkit.
    [[nodiscard]] bool isOpen() const { return window_ != nullptr; }
    [[nodiscard]] HWND handle() const { return window_.get(); }
    // A position or size in the form's scale, in pixels.
    [[nodiscard]] int toPixels(double value) const;
    // Paints whatever is invalid in the form and its controls now, if the form is shown.
    void drawNow() const;

private:
    struct Button {
        HWND window;
        int tabIndex;
        std::function<void()> onClick;
    };

    HFONT font();
    [[nodiscard]] RECT outerRect() const;
    void moveTo(int left, int top);
    void runModalLoop();
    void focusFirstControl() const;
    [[nodiscard]] LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void raiseMouseMove(WPARAM wParam, LPARAM lParam);
    void raiseKeyDown(WPARAM wParam);
    void raiseTimer(WPARAM id);
    void raiseButtonClick(HWND button);

    Win32Toolkit& toolkit_;
    FormDesign design_;
    FormEvents events_;
    UniqueBrush back_;
    UniqueFont ownFont_;  // the design's font, once a control needs it
    UniqueIcon icon_;
    std::vector<std::unique_ptr<PictureWindow>> pictureWindows_;
    std::vector<std::unique_ptr<Win32PictureBox>> pictureBoxes_;
    std::vector<std::unique_ptr<LabelWindow>> labels_;
    std::vector<std::unique_ptr<Win32Timer>> timers_;
    std::vector<Button> buttons_;
    bool loaded_ = false;
    bool closing_ = false;
    bool pressed_ = false;
    // Declared last, so destroyed first: the window and its children go before the objects
    // that answer their messages.
    UniqueWindow window_;
};

}  // namespace platform::win32
