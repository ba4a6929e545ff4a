// The FLTK picture box against the form core's rule for its size: the edge FLTK draws is the
// edge the core leaves room for, so that an auto-sized box shows its whole picture.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "platform/fltk/controls.h"
#include "platform/fltk/picture.h"
#include "platform/form_core.h"
#include "resources/pictures.h"

namespace {

using platform::BorderStyle;
using platform::pictureBoxEdge;

TEST(FltkPictureBox, the_sunken_edge_fltk_draws_is_the_edge_the_core_sizes_for) {
    EXPECT_EQ(Fl::box_dx(FL_DOWN_BOX), pictureBoxEdge);
    EXPECT_EQ(Fl::box_dy(FL_DOWN_BOX), pictureBoxEdge);
    EXPECT_EQ(Fl::box_dw(FL_DOWN_BOX), 2 * pictureBoxEdge);
    EXPECT_EQ(Fl::box_dh(FL_DOWN_BOX), 2 * pictureBoxEdge);
}

TEST(FltkPictureBox, an_auto_sized_box_has_room_inside_its_edge_for_the_whole_picture) {
    for (const BorderStyle border : {BorderStyle::FixedSingle, BorderStyle::Borderless}) {
        Fl_Window window{400, 300};
        window.end();
        const auto picture = platform::fltk::decodeFltkPicture(resources::framePictureRecord(1), "frame", {});
        const auto box = platform::fltk::addPictureWidget(
            window, {.name = "box", .bounds = {0, 0, 1500, 750}, .borderStyle = border, .autoSize = true}, {});
        box->setPicture(picture);
        box->resize(platform::autoSizedBox(*picture, border));
        ASSERT_EQ(window.children(), 1);
        const auto& widget = dynamic_cast<const platform::fltk::PictureWidget&>(*window.child(0));
        EXPECT_EQ(widget.w() - 2 * widget.borderWidth(), picture->width()) << static_cast<int>(border);
        EXPECT_EQ(widget.h() - 2 * widget.borderWidth(), picture->height()) << static_cast<int>(border);
    }
}

}  // namespace
