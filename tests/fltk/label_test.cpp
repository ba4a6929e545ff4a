// Labels on a real X server (tests/fltk/on_display.py runs this program on a private Xvfb), where
// their texts are measured: each is drawn in the face its own design names, and a text is drawn
// at the largest size, up to its design's at the density, that fits its place.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cmath>
#include <string_view>

#include "platform/fltk/controls.h"
#include "platform/fltk/style.h"
#include "tests/fltk/face_cases.h"

namespace {

using platform::Font;
using platform::LabelDesign;
using platform::fltk::chooseFont;
using platform::fltk::FontChoice;
using platform::fltk::textWidth;
using testing_support::FaceCase;
using testing_support::faceCases;

TEST(FltkLabels, each_label_is_drawn_in_the_face_of_its_design) {
    Fl_Window window{400, 200};
    window.end();
    for (const FaceCase& face : faceCases()) {
        platform::fltk::addLabelWidget(window,
                                       {.name = face.testName,
                                        .caption = "by Lumitrox team",
                                        .bounds = {0, 0, 6000, 600},
                                        .font = face.font,
                                        .transparent = true},
                                       {});
    }
    ASSERT_EQ(static_cast<std::size_t>(window.children()), faceCases().size());
    for (int i = 0; i < window.children(); ++i) {
        const FaceCase& face = faceCases()[static_cast<std::size_t>(i)];
        EXPECT_EQ(Fl::get_font(window.child(i)->labelfont()), face.fltkName) << face.testName;
        EXPECT_EQ(window.child(i)->labelsize(), chooseFont(face.font, {}).size) << face.testName;
    }
}

// The size a label's text is drawn at: the largest at which it is at most room pixels wide,
// never above its design's at the density.
void expectLargestFitting(const Fl_Widget& label, const Font& font, const platform::Density& density,
                          std::string_view text, int room) {
    const FontChoice designed = chooseFont(font, density);
    const FontChoice drawn{label.labelfont(), label.labelsize()};
    EXPECT_LE(drawn.size, designed.size);
    EXPECT_LE(textWidth(drawn, text), room) << "at " << drawn.size << " pixels";
    if (drawn.size < designed.size) {
        EXPECT_GT(textWidth({drawn.face, drawn.size + 1}, text), room) << "fits at " << drawn.size + 1 << " pixels too";
    }
}

const Font credit{.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true};
const Font title{.face = "ＭＳ Ｐゴシック", .points = 20.25};

class FittedLabel : public testing::TestWithParam<double> {};

// An auto-sized label's text keeps the width it had at 96 dpi, grown with the density: hinting
// makes the bold italic gothic 13 pixels a letter at 23 pixels, 208 for the credit, where
// 160 x 1.25 is 200.
TEST_P(FittedLabel, a_label_sized_to_its_text_takes_its_design_width_grown_with_the_density_at_most) {
    const platform::Density density{GetParam()};
    const std::string_view text = "by Lumitrox team";
    Fl_Window window{800, 200};
    window.end();
    platform::fltk::addLabelWidget(
        window, {.name = "credit", .caption = text, .bounds = {0, 0, 2385, 270}, .font = credit, .autoSize = true},
        density);
    const int room = static_cast<int>(std::ceil(textWidth(chooseFont(credit, {}), text) * density.factor()));
    expectLargestFitting(*window.child(0), credit, density, text, room);
    EXPECT_LE(window.child(0)->w(), room);
}

// A label with a box of its own fits inside it, less the 3 pixels FLTK keeps on each side of a
// left-aligned text: the title in two thirds of its designed width.
TEST_P(FittedLabel, a_label_in_a_box_too_narrow_for_its_design_size_is_drawn_smaller_to_fit) {
    const platform::Density density{GetParam()};
    const std::string_view text = "QuorvixVer0.8";
    Fl_Window window{800, 200};
    window.end();
    platform::fltk::addLabelWidget(
        window, {.name = "title", .caption = text, .bounds = {0, 0, 2490, 375}, .font = title}, density);
    const Fl_Widget& label = *window.child(0);
    EXPECT_LT(label.labelsize(), chooseFont(title, density).size);
    expectLargestFitting(label, title, density, text, label.w() - 6);
}

INSTANTIATE_TEST_SUITE_P(Scalings, FittedLabel, testing::Values(96.0, 120.0, 144.0, 168.0, 192.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return std::to_string(static_cast<int>(info.param)) + "_dpi";
                         });

}  // namespace
