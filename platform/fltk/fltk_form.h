// A form on FLTK: one top-level window built hidden from its design, with its controls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fltk/fltk_toolkit.h"
#include "platform/fltk/x11_window.h"
#include "platform/toolkit.h"

class Fl_Widget;
class Fl_Window;

namespace platform::fltk {

class FltkPicture;
class FltkPictureBox;
class FltkTimer;
class FormWindow;
class TaskbarWhileMinimised;

class FltkForm final : public Form {
public:
    FltkForm(FltkToolkit& toolkit, const FormDesign& design, FormEvents events);
    ~FltkForm() override;
    // Moving is off as well as copying: while a form is open, the toolkit keeps its raw address in
    // openForms_.
    FltkForm(const FltkForm&) = delete;
    FltkForm& operator=(const FltkForm&) = delete;

    PictureBox& addPictureBox(const PictureBoxDesign& design) override;
    Timer& addTimer(const TimerDesign& design, std::function<void()> onTimer) override;
    void addLabel(const LabelDesign& design) override;
    void addImage(const ImageDesign& design) override;
    void addButton(const ButtonDesign& design, std::function<void()> onClick) override;

    // runProgram calls this before run(), whose loop ends at once if no form has registered
    // through formOpened by then.
    void load() override;
    void show(ShowStyle style) override;
    void hide() override;
    void close() override;

    void setBackColor(Color color) override;
    [[nodiscard]] double width() const override;
    [[nodiscard]] double height() const override;
    void setLeft(double left) override;
    void setTop(double top) override;

    // For the window and the controls.
    [[nodiscard]] bool isOpen() const { return window_ != nullptr; }
    [[nodiscard]] int toPixels(double value) const;
    Fl_Window& window();
    void drawIfShown();
    // ShowCursor calls this on each open form after changing its count, so pointerHidden() already
    // gives the new state: a first ShowCursor(0) takes the count from 0 to -1, which means hidden.
    void applyPointer();
    void raiseClick();
    bool raiseKeyDown(int key, Integer shift);
    void raiseMouseMove(int x, int y, Integer button, Integer shift);

private:
    // Static because an FLTK callback is a plain function pointer and carries no this.
    static void closeRequested(Fl_Widget* window, void* data);
    void add(Fl_Widget& widget);
    bool showInHostWindow();
    [[nodiscard]] bool framed() const;
    // The window manager's frame, asked once, the first time it is needed.
    [[nodiscard]] const FrameExtents& frame() const;

    // The toolkit has to outlive the form; runProgram constructs it first and so destroys it last.
    FltkToolkit& toolkit_;
    FormDesign design_;
    FormEvents events_;
    // Null means not open. Members are destroyed in reverse order, so the picture boxes declared
    // below go before the window.
    std::unique_ptr<FormWindow> window_;
    std::shared_ptr<const FltkPicture> icon_;
    std::vector<std::unique_ptr<FltkPictureBox>> pictureBoxes_;
    std::vector<std::unique_ptr<FltkTimer>> timers_;
    std::unique_ptr<TaskbarWhileMinimised> taskbarWhileMinimised_;
    std::vector<std::shared_ptr<const FltkPicture>> images_;
    // Each handler has its own allocation, so its address holds when the vector grows.
    std::vector<std::unique_ptr<std::function<void()>>> buttonHandlers_;
    Fl_Widget* focusTarget_ = nullptr;
    // Empty until the frame is first asked for; mutable so that the const frame() can store the
    // answer.
    mutable std::optional<FrameExtents> frame_;
    bool loaded_ = false;
    bool closing_ = false;
};

}  // namespace platform::fltk
