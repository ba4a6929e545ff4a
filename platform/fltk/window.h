// A form's window on FLTK: one top-level window built hidden from its design, carrying out
// what the form core decides. Every change is sent to the X server and synced when the core
// asks for drawing, so that it shows during the busy waits that follow.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fltk/x11/pointer_handover.h"
#include "platform/fltk/x11/xlib.h"
#include "platform/form_core.h"

class Fl_Widget;

namespace platform::fltk {

class FltkPicture;
class FltkToolkit;
class FormWindow;
class KeptKeyboardFocus;
class TaskbarWhileMinimised;

class FltkWindow final : public NativeWindow {
public:
    FltkWindow(FltkToolkit& toolkit, FormCore& core);
    ~FltkWindow() override;
    FltkWindow(const FltkWindow&) = delete;
    FltkWindow& operator=(const FltkWindow&) = delete;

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

    // The pointer over the window: hidden while the toolkit's display count is below 0.
    void applyPointer();
    // At a pump: the input that came while none ran.
    void deliverHeldInput();
    // Monitors came or went: a window over the desk covers the new one.
    void followDesk();

private:
    static void closeRequested(Fl_Widget* window, void* data);
    void showOverDesk();
    void handPointerOver();
    bool showInHostWindow();
    void takeKeyboardOverDesk();
    [[nodiscard]] bool framed() const;
    // The window manager's frame, asked once, the first time it is needed.
    [[nodiscard]] const FrameExtents& frame() const;

    FltkToolkit& toolkit_;
    FormCore& core_;
    const FormDesign& design_;
    std::unique_ptr<FormWindow> window_;
    std::shared_ptr<const FltkPicture> icon_;
    std::vector<std::shared_ptr<const FltkPicture>> images_;
    std::vector<std::unique_ptr<std::function<void()>>> buttonHandlers_;
    std::vector<Fl_Widget*> buttons_;  // by button number
    mutable std::optional<FrameExtents> frame_;
    std::unique_ptr<TaskbarWhileMinimised> taskbarWhileMinimised_;
    std::unique_ptr<KeptKeyboardFocus> keptFocus_;  // while shown over the desk on X
    bool overDesk_ = false;
    std::optional<PointerHandover> pointerHandover_;  // while the show asks KWin for the pointer
};

}  // namespace platform::fltk
