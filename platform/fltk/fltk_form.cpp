// Forms and their controls on FLTK.
#include "platform/fltk/fltk_form.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cmath>

#include "platform/fltk/fltk_picture.h"
#include "platform/fltk/picture_widget.h"
#include "platform/fltk/x11_focus.h"
#include "platform/fltk/fltk_style.h"
#include "platform/image.h"
#include "platform/fltk/x11_window.h"

namespace platform::fltk {
namespace {

Integer shiftState() {
    const int state = Fl::event_state();
    return static_cast<Integer>(((state & FL_SHIFT) != 0 ? 1 : 0) | ((state & FL_CTRL) != 0 ? 2 : 0) |
                                ((state & FL_ALT) != 0 ? 4 : 0));
}

Integer buttonState() {
    const int state = Fl::event_state();
    return static_cast<Integer>(((state & FL_BUTTON1) != 0 ? 1 : 0) | ((state & FL_BUTTON3) != 0 ? 2 : 0) |
                                ((state & FL_BUTTON2) != 0 ? 4 : 0));
}

// Which frame and title-bar buttons the window manager is asked for: a window without a
// control box has no buttons at all, and only a sizable one can be maximised.
WindowDecorations decorationsOf(const FormDesign& design) {
    return {
        .sizable = design.borderStyle == BorderStyle::Sizable,
        .dialog = design.borderStyle == BorderStyle::FixedDialog,
        .closeBox = design.controlBox,
        .minimizeBox = design.controlBox && design.minButton,
        .maximizeBox = design.controlBox && design.maxButton && design.borderStyle == BorderStyle::Sizable,
        .inTaskbar = design.showInTaskbar,
    };
}

// Windows-style key codes: letters upper-case, the few named keys by their usual numbers.
Integer keyCode() {
    const int key = Fl::event_key();
    if (key >= 'a' && key <= 'z') return static_cast<Integer>(key - 'a' + 'A');
    switch (key) {
    case FL_BackSpace: return 8;
    case FL_Tab: return 9;
    case FL_Enter: return 13;
    case FL_Escape: return 27;
    default: return static_cast<Integer>(key & 0x7FFF);
    }
}

}  // namespace

// ---- Widgets ------------------------------------------------------------------------------------

// The top-level window of a form: hands the window's own input to the form's handlers and
// keeps input over a visible control away from them.
class FormWindow final : public Fl_Window {
public:
    // Every form stands where its design or its code puts it, never where a window manager
    // would choose.
    FormWindow(FltkForm& form, int w, int h) : Fl_Window{w, h}, form_{form} { force_position(1); }

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            if (overVisibleControl()) {
                Fl_Window::handle(event);
                return 1;
            }
            pressed_ = true;
            return 1;
        case FL_RELEASE:
            if (pressed_) {
                pressed_ = false;
                form_.raiseClick();
            }
            return 1;
        case FL_ENTER: Fl_Window::handle(event); return 1;
        case FL_MOVE:
        case FL_DRAG:
            Fl_Window::handle(event);
            if (!overVisibleControl()) form_.raiseMouseMove(Fl::event_x(), Fl::event_y(), buttonState(), shiftState());
            return 1;
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            if (Fl_Window::handle(event) != 0) return 1;
            return form_.raiseKeyDown(keyCode(), shiftState()) ? 1 : 0;
        default: return Fl_Window::handle(event);
        }
    }

private:
    [[nodiscard]] bool overVisibleControl() const {
        for (int i = 0; i < children(); ++i) {
            const Fl_Widget& widget = *child(i);
            if (widget.visible() && Fl::event_inside(&widget) != 0) return true;
        }
        return false;
    }

    FltkForm& form_;
    bool pressed_ = false;
};

// ---- Controls -----------------------------------------------------------------------------------

class FltkPictureBox final : public PictureBox {
public:
    FltkPictureBox(FltkForm& form, PictureWidget& widget, bool autoSize)
        : form_{form}, widget_{widget}, autoSize_{autoSize} {}

    [[nodiscard]] PictureRef picture() const override { return form_.isOpen() ? widget_.picture() : nullptr; }

    void setPicture(PictureRef picture) override {
        if (!form_.isOpen()) return;
        const bool resized = autoSize_ && picture &&
                             (widget_.w() != picture->width() + 2 * widget_.borderWidth() ||
                              widget_.h() != picture->height() + 2 * widget_.borderWidth());
        if (resized) {
            widget_.size(picture->width() + 2 * widget_.borderWidth(), picture->height() + 2 * widget_.borderWidth());
        }
        widget_.setPicture(std::move(picture));
        if (resized) {
            form_.window().redraw();
        } else {
            widget_.redraw();
        }
        form_.drawIfShown();
    }

    void setLeft(double left) override {
        if (!form_.isOpen()) return;
        widget_.position(form_.toPixels(left), widget_.y());
        form_.window().redraw();
        form_.drawIfShown();
    }

    void setTop(double top) override {
        if (!form_.isOpen()) return;
        widget_.position(widget_.x(), form_.toPixels(top));
        form_.window().redraw();
        form_.drawIfShown();
    }

    void setVisible(Integer visible) override {
        if (!form_.isOpen()) return;
        if (visible != 0) {
            widget_.show();
            widget_.redraw();
        } else {
            widget_.hide();
            form_.window().redraw();
        }
        form_.drawIfShown();
    }

private:
    FltkForm& form_;
    PictureWidget& widget_;
    bool autoSize_;
};

class FltkTimer final : public Timer {
public:
    FltkTimer(int intervalMs, std::function<void()> onTimer)
        : seconds_{intervalMs / 1000.0}, onTimer_{std::move(onTimer)} {}
    ~FltkTimer() override { stop(); }
    FltkTimer(const FltkTimer&) = delete;
    FltkTimer& operator=(const FltkTimer&) = delete;

    void setEnabled(Integer enabled) override {
        stop();
        if (enabled != 0) Fl::add_timeout(seconds_, &FltkTimer::tick, this);
    }

    void stop() { Fl::remove_timeout(&FltkTimer::tick, this); }

private:
    // Re-armed before the handler runs, so that a handler that closes the form can stop it.
    static void tick(void* data) {
        auto& timer = *static_cast<FltkTimer*>(data);
        Fl::repeat_timeout(timer.seconds_, &FltkTimer::tick, data);
        if (timer.onTimer_) timer.onTimer_();
    }

    double seconds_;
    std::function<void()> onTimer_;
};

// ---- The form -----------------------------------------------------------------------------------

FltkForm::FltkForm(FltkToolkit& toolkit, const FormDesign& design, FormEvents events)
    : toolkit_{toolkit},
      design_{design},
      events_{std::move(events)},
      window_{std::make_unique<FormWindow>(*this, twipsToPixels(design.client.width),
                                           twipsToPixels(design.client.height))} {
    window_->end();
    window_->copy_label(std::string{design.caption}.c_str());
    window_->color(design.backColor ? toFlColor(*design.backColor) : FL_BACKGROUND_COLOR);
    setLeft(design.client.left);
    setTop(design.client.top);
    if (design.borderStyle == BorderStyle::None) window_->border(0);
    if (design.borderStyle == BorderStyle::FixedDialog || design.borderStyle == BorderStyle::FixedSingle) {
        window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    }
    window_->callback(&FltkForm::closeRequested, this);
    if (!design.icon.empty()) {
        icon_ = decodeFltkPicture(design.icon, design.caption);
        window_->icon(&icon_->image());
    }
    toolkit_.formOpened(*this);
}

FltkForm::~FltkForm() {
    timers_.clear();
    if (window_) toolkit_.formClosed(*this);
}

int FltkForm::toPixels(double value) const { return scaleToPixels(value, design_.scaleMode); }

Fl_Window& FltkForm::window() { return *window_; }

void FltkForm::add(Fl_Widget& widget) { window_->add(widget); }

PictureBox& FltkForm::addPictureBox(const PictureBoxDesign& design) {
    const Rect bounds = twipsToPixels(design.bounds);
    auto widget = std::make_unique<PictureWidget>(bounds.left, bounds.top, bounds.width, bounds.height);
    widget->setBordered(design.borderStyle != BorderStyle::None);
    widget->color(design.backColor ? toFlColor(*design.backColor) : FL_BACKGROUND_COLOR);
    if (!design.visible) widget->hide();
    auto& box = *pictureBoxes_.emplace_back(std::make_unique<FltkPictureBox>(*this, *widget, design.autoSize));
    if (!design.picture.empty()) box.setPicture(decodeFltkPicture(design.picture, design.name));
    add(*widget.release());  // the window owns its widgets
    return box;
}

Timer& FltkForm::addTimer(const TimerDesign& design, std::function<void()> onTimer) {
    auto& timer = *timers_.emplace_back(std::make_unique<FltkTimer>(design.intervalMs, std::move(onTimer)));
    timer.setEnabled(design.enabled ? True : False);
    return timer;
}

void FltkForm::addLabel(const LabelDesign& design) {
    const Rect bounds = twipsToPixels(design.bounds);
    auto box = std::make_unique<Fl_Box>(bounds.left, bounds.top, bounds.width, bounds.height);
    box->copy_label(std::string{design.caption}.c_str());
    box->box(design.transparent ? FL_NO_BOX : FL_FLAT_BOX);
    box->color(window_->color());
    const FontChoice font = chooseFont(design.font);
    box->labelfont(font.face);
    box->labelsize(font.size);
    box->labelcolor(design.foreColor ? toFlColor(*design.foreColor) : FL_FOREGROUND_COLOR);
    const Fl_Align horizontal = design.alignment == Alignment::Center  ? FL_ALIGN_CENTER
                                : design.alignment == Alignment::Right ? FL_ALIGN_RIGHT
                                                                       : FL_ALIGN_LEFT;
    box->align(horizontal | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    if (design.autoSize) {
        int w = 0;
        int h = 0;
        box->measure_label(w, h);
        box->size(w, h);
    }
    add(*box.release());
}

void FltkForm::addImage(const ImageDesign& design) {
    auto picture = decodeFltkPicture(design.picture, design.name);
    auto box = std::make_unique<Fl_Box>(twipsToPixels(design.bounds.left), twipsToPixels(design.bounds.top),
                                        picture->width(), picture->height());
    box->box(FL_NO_BOX);
    box->image(const_cast<Fl_RGB_Image*>(&picture->image()));  // FLTK only reads it
    box->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    images_.push_back(std::move(picture));
    add(*box.release());
}

void FltkForm::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    const Rect bounds = twipsToPixels(design.bounds);
    auto button = std::make_unique<Fl_Button>(bounds.left, bounds.top, bounds.width, bounds.height);
    button->copy_label(std::string{design.caption}.c_str());
    buttonHandlers_.push_back(std::make_unique<std::function<void()>>(std::move(onClick)));
    button->callback(
        [](Fl_Widget*, void* data) {
            const auto& handler = *static_cast<std::function<void()>*>(data);
            if (handler) handler();
        },
        buttonHandlers_.back().get());
    if (!focusTarget_) focusTarget_ = button.get();
    add(*button.release());
}

void FltkForm::load() {
    if (loaded_) return;
    loaded_ = true;
    if (events_.load) events_.load();
}

void FltkForm::show(ShowStyle style) {
    load();
    if (!isOpen()) return;
    if (design_.windowState == WindowState::Maximized) {
        window_->size_range(1, 1);  // a window manager will not make a window of fixed size full screen
        // FLTK would learn the full-screen size only from the server's answer at the next
        // pump; the show draws before that, so the window takes the screen's size now.
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        Fl::screen_xywh(x, y, w, h, 0);
        window_->resize(x, y, w, h);
        window_->fullscreen();
    }
    if (style == ShowStyle::Modal) window_->set_modal();
    if (framed()) {
        showDecorated(*window_, decorationsOf(design_));
    } else {
        window_->show();
    }
    waitUntilViewable(*window_);
    applyPointer();
    if (focusTarget_ != nullptr) focusTarget_->take_focus();
    if (design_.windowState == WindowState::Maximized || style == ShowStyle::Modal) {
        // A full-screen or modal window must take the keyboard, with or without a window
        // manager: without one, nobody else would give it.
        holdKeyboardFocus(*window_);
    }
    window_->redraw();
    drawIfShown();
    if (style == ShowStyle::Modal) {
        while (isOpen() && window_->shown()) Fl::wait();
    }
}

void FltkForm::hide() {
    if (isOpen()) window_->hide();
}

void FltkForm::close() {
    if (closing_ || !isOpen()) return;
    closing_ = true;
    Integer cancel = False;
    if (events_.unload) events_.unload(cancel);
    if (cancel != False) {
        closing_ = false;
        return;
    }
    for (const auto& timer : timers_) timer->stop();
    window_->hide();
    toolkit_.formClosed(*this);
    // The window may be closing from inside one of its own event handlers: FLTK deletes it
    // once that handler has returned.
    Fl::delete_widget(window_.release());
}

void FltkForm::setBackColor(Color color) {
    if (!isOpen()) return;
    window_->color(toFlColor(color));
    window_->redraw();
    drawIfShown();
}

bool FltkForm::framed() const { return design_.borderStyle != BorderStyle::None; }

const FrameExtents& FltkForm::frame() const {
    if (!frame_) {
        frame_ =
            framed() && window_ ? frameExtentsFor(decorationsOf(design_), window_->w(), window_->h()) : FrameExtents{};
    }
    return *frame_;
}

double FltkForm::width() const {
    if (!window_) return 0.0;
    return (frame().left + window_->w() + frame().right) * double{twipsPerPixel};
}

double FltkForm::height() const {
    if (!window_) return 0.0;
    return (frame().top + window_->h() + frame().bottom) * double{twipsPerPixel};
}

// FLTK asks for static gravity: the place given to X is that of the inner area, which the
// window manager's frame surrounds.
void FltkForm::setLeft(double left) {
    if (isOpen()) window_->position(twipsToPixels(left) + frame().left, window_->y());
}

void FltkForm::setTop(double top) {
    if (isOpen()) window_->position(window_->x(), twipsToPixels(top) + frame().top);
}

void FltkForm::drawIfShown() {
    if (isOpen() && window_->shown()) drawNow();
}

void FltkForm::applyPointer() {
    if (isOpen() && window_->shown()) window_->cursor(toolkit_.pointerHidden() ? FL_CURSOR_NONE : FL_CURSOR_DEFAULT);
}

void FltkForm::raiseClick() {
    if (events_.click) events_.click();
}

bool FltkForm::raiseKeyDown(int key, Integer shift) {
    if (!events_.keyDown) return false;
    auto code = static_cast<Integer>(key);
    events_.keyDown(code, shift);
    return true;
}

void FltkForm::raiseMouseMove(int x, int y, Integer button, Integer shift) {
    if (!events_.mouseMove) return;
    auto fx = static_cast<float>(pixelsToScale(x, design_.scaleMode));
    auto fy = static_cast<float>(pixelsToScale(y, design_.scaleMode));
    events_.mouseMove(button, shift, fx, fy);
}

// The close box, or Escape: the design binds no key to closing, so only the close box counts.
void FltkForm::closeRequested(Fl_Widget* /*window*/, void* data) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<FltkForm*>(data)->close();
}

}  // namespace platform::fltk
