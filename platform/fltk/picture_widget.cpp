#include "platform/fltk/picture_widget.h"

#include <FL/fl_draw.H>

#include "platform/fltk/picture.h"

namespace platform::fltk {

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

}  // namespace platform::fltk
