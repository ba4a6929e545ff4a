#include "platform/fltk/controls.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cmath>

#include "platform/fltk/picture.h"
#include "platform/fltk/style.h"

namespace platform::fltk {

// ---- Picture boxes ------------------------------------------------------------------------------

PictureWidget::PictureWidget(int x, int y, int w, int h) : Fl_Widget{x, y, w, h} { clear_visible_focus(); }

void PictureWidget::draw() {
    const int border = borderWidth();
    if (bordered_) draw_box(FL_DOWN_BOX, x(), y(), w(), h(), color());
    if (picture_) {
        fl_push_clip(x() + border, y() + border, w() - 2 * border, h() - 2 * border);
        static_cast<const FltkPicture&>(*picture_).draw(x() + border, y() + border);
        fl_pop_clip();
    } else if (!bordered_) {
        fl_rectf(x(), y(), w(), h(), color());
    }
}

FltkPictureBox::FltkPictureBox(Fl_Window& window, PictureWidget& widget) : window_{window}, widget_{widget} {}

PictureRef FltkPictureBox::picture() const { return widget_.picture(); }

void FltkPictureBox::setPicture(PictureRef picture) {
    widget_.setPicture(std::move(picture));
    widget_.redraw();
}

// A box that shrinks uncovers the window behind it.
void FltkPictureBox::resize(Size size) {
    if (widget_.w() == size.width && widget_.h() == size.height) return;
    widget_.size(size.width, size.height);
    window_.redraw();
}

void FltkPictureBox::moveLeft(int left) {
    widget_.position(left, widget_.y());
    window_.redraw();
}

void FltkPictureBox::moveTop(int top) {
    widget_.position(widget_.x(), top);
    window_.redraw();
}

void FltkPictureBox::setVisible(bool visible) {
    if (visible) {
        widget_.show();
        widget_.redraw();
    } else {
        widget_.hide();
        window_.redraw();
    }
}

std::unique_ptr<FltkPictureBox> addPictureWidget(Fl_Window& window, const PictureBoxDesign& design,
                                                 const Density& density) {
    const Rect bounds = density.pixels(design.bounds);
    auto widget = std::make_unique<PictureWidget>(bounds.left, bounds.top, bounds.width, bounds.height);
    widget->setBordered(design.borderStyle != BorderStyle::Borderless);
    widget->color(design.backColor ? toFlColor(*design.backColor) : FL_BACKGROUND_COLOR);
    if (!design.visible) widget->hide();
    auto box = std::make_unique<FltkPictureBox>(window, *widget);
    if (!design.picture.empty()) box->setPicture(decodeFltkPicture(design.picture, design.name, density));
    window.add(widget.release());  // the window owns its widgets
    return box;
}

// ---- Timers -------------------------------------------------------------------------------------

FltkTimer::FltkTimer(int intervalMs, std::function<void()> tick)
    : seconds_{intervalMs / 1000.0}, tick_{std::move(tick)} {}

FltkTimer::~FltkTimer() { stop(); }

void FltkTimer::start() {
    stop();
    Fl::add_timeout(seconds_, &FltkTimer::fire, this);
}

void FltkTimer::stop() { Fl::remove_timeout(&FltkTimer::fire, this); }

// Re-armed before the handler runs, so that a handler that closes the form can stop it.
void FltkTimer::fire(void* data) {
    auto& timer = *static_cast<FltkTimer*>(data);
    Fl::repeat_timeout(timer.seconds_, &FltkTimer::fire, data);
    timer.tick_();
}

// ---- Labels, the image, buttons ----------------------------------------------------------------

namespace {

// The pixels across that a widget's label may take: its box's inside, less the 3 pixels that
// FLTK leaves on each side of a label aligned to a side (Fl_Widget::draw_label).
int labelRoom(const Fl_Widget& widget) {
    const int inside = widget.w() - Fl::box_dw(widget.box());
    const bool sideAligned = (widget.align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) != 0;
    return sideAligned && inside > 11 ? inside - 6 : inside;
}

// A label sized to its text has no box to fit: its text may take the width it had at the
// design's density grown with the screen's, which keeps it inside its window as designed.
int autoSizedRoom(const LabelDesign& design, const Density& density) {
    const int designWidth = textWidth(chooseFont(design.font, Density{}), design.caption);
    return static_cast<int>(std::ceil(designWidth * density.factor()));
}

}  // namespace

void addLabelWidget(Fl_Window& window, const LabelDesign& design, const Density& density) {
    const Rect bounds = density.pixels(design.bounds);
    auto box = std::make_unique<Fl_Box>(bounds.left, bounds.top, bounds.width, bounds.height);
    box->copy_label(std::string{design.caption}.c_str());
    box->box(design.transparent ? FL_NO_BOX : FL_FLAT_BOX);
    box->color(window.color());
    box->labelcolor(design.foreColor ? toFlColor(*design.foreColor) : FL_FOREGROUND_COLOR);
    const Fl_Align horizontal = design.alignment == Alignment::Center  ? FL_ALIGN_CENTER
                                : design.alignment == Alignment::Right ? FL_ALIGN_RIGHT
                                                                       : FL_ALIGN_LEFT;
    box->align(horizontal | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    const FontChoice font = fitted(chooseFont(design.font, density), design.caption,
                                   design.autoSize ? autoSizedRoom(design, density) : labelRoom(*box));
    box->labelfont(font.face);
    box->labelsize(font.size);
    if (design.autoSize) {
        int w = 0;
        int h = 0;
        box->measure_label(w, h);
        box->size(w, h);
    }
    window.add(box.release());
}

std::shared_ptr<const FltkPicture> addImageWidget(Fl_Window& window, const ImageDesign& design,
                                                  const Density& density) {
    auto picture = decodeFltkPicture(design.picture, design.name, density);
    auto box = std::make_unique<Fl_Box>(density.pixels(design.bounds.left), density.pixels(design.bounds.top),
                                        picture->width(), picture->height());
    box->box(FL_NO_BOX);
    box->image(const_cast<Fl_RGB_Image*>(&picture->image()));  // FLTK only reads it
    box->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    window.add(box.release());
    return picture;
}

// The handler lives as long as the form's window: the caller keeps it.
Fl_Button& addButtonWidget(Fl_Window& window, const ButtonDesign& design, const std::function<void()>& onClick,
                           const Density& density) {
    const Rect bounds = density.pixels(design.bounds);
    auto button = std::make_unique<Fl_Button>(bounds.left, bounds.top, bounds.width, bounds.height);
    button->copy_label(std::string{design.caption}.c_str());
    button->labelsize(fitted(chooseFont(std::nullopt, density), design.caption, labelRoom(*button)).size);
    button->callback(
        [](Fl_Widget*, void* data) {
            const auto& handler = *static_cast<const std::function<void()>*>(data);
            if (handler) handler();
        },
        const_cast<std::function<void()>*>(&onClick));  // FLTK's user data is untyped
    Fl_Button& added = *button;
    window.add(button.release());
    return added;
}

}  // namespace platform::fltk
