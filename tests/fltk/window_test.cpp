// An FLTK form's window on a real X server (tests/fltk/on_display.py runs this program on a
// private Xvfb): the button the form core names first takes the keyboard when it is shown.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <string_view>

#include "platform/fltk/toolkit.h"

namespace {

using platform::BorderStyle;

TEST(FltkWindow, the_button_lowest_in_the_tab_order_takes_the_keyboard_when_shown) {
    char name[] = "lumitrox-fltk-window-tests";
    char* argv[] = {name, nullptr};
    platform::fltk::FltkToolkit toolkit{1, argv};
    const auto form = toolkit.createForm({.name = "frmButtons",
                                          .caption = "Buttons",
                                          .borderStyle = BorderStyle::FixedDialog,
                                          .client = {.left = 300, .top = 300, .width = 4650, .height = 1500}},
                                         {});
    form->addButton({.name = "later", .caption = "Later", .bounds = {0, 0, 1200, 375}, .tabIndex = 2}, {});
    form->addButton({.name = "first", .caption = "First", .bounds = {1500, 0, 1200, 375}, .tabIndex = 0}, {});
    form->addButton({.name = "middle", .caption = "Middle", .bounds = {3000, 0, 1200, 375}, .tabIndex = 1}, {});
    form->show(platform::ShowStyle::Modeless);
    const Fl_Widget* focused = Fl::focus();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(std::string_view{focused->label()}, "First");
    form->close();
}

}  // namespace
