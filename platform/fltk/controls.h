// The controls of a form on FLTK: picture boxes, timers, labels, the icon image and push
// buttons, each built from its design. The form's window owns the widgets.
#pragma once

#include <FL/Fl_Widget.H>

#include <functional>
#include <memory>

#include "platform/form_core.h"

class Fl_Box;
class Fl_Button;
class Fl_Window;

namespace platform::fltk {

class FltkPicture;

// A picture box's widget: draws its picture, or its background while it holds none. It
// answers no event, so input over it reaches nothing.
class PictureWidget final : public Fl_Widget {
public:
    PictureWidget(int x, int y, int w, int h);

    void setPicture(PictureRef picture) { picture_ = std::move(picture); }
    [[nodiscard]] const PictureRef& picture() const { return picture_; }
    void setBordered(bool bordered) { bordered_ = bordered; }
    [[nodiscard]] int borderWidth() const { return bordered_ ? pictureBoxEdge : 0; }

    void draw() override;
    int handle(int /*event*/) override { return 0; }

private:
    PictureRef picture_;
    bool bordered_ = false;
};

class FltkPictureBox final : public NativePictureBox {
public:
    FltkPictureBox(Fl_Window& window, PictureWidget& widget);

    [[nodiscard]] PictureRef picture() const override;
    void setPicture(PictureRef picture) override;
    void moveLeft(int left) override;
    void moveTop(int top) override;
    void resize(Size size) override;
    void setVisible(bool visible) override;

private:
    Fl_Window& window_;
    PictureWidget& widget_;
};

// Built on the window, which takes the widget; places, sizes, fonts and pictures at the screen's
// density.
std::unique_ptr<FltkPictureBox> addPictureWidget(Fl_Window& window, const PictureBoxDesign& design,
                                                 const Density& density);

class FltkTimer final : public NativeTimer {
public:
    FltkTimer(int intervalMs, std::function<void()> tick);
    ~FltkTimer() override;
    FltkTimer(const FltkTimer&) = delete;
    FltkTimer& operator=(const FltkTimer&) = delete;

    void start() override;
    void stop() override;

private:
    static void fire(void* data);

    double seconds_;
    std::function<void()> tick_;
};

void addLabelWidget(Fl_Window& window, const LabelDesign& design, const Density& density);
// The image keeps the picture it shows alive.
std::shared_ptr<const FltkPicture> addImageWidget(Fl_Window& window, const ImageDesign& design, const Density& density);
Fl_Button& addButtonWidget(Fl_Window& window, const ButtonDesign& design, const std::function<void()>& onClick,
                           const Density& density);

}  // namespace platform::fltk
