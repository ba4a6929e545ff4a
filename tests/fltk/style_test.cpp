// The FLTK colours and faces: the system colours in FLTK's own look; each design font opens the
// installed face of its style, whatever was registered before or after it.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/style.h"
#include "tests/fltk/face_cases.h"

namespace {

using platform::Font;
using platform::fltk::chooseFont;
using platform::fltk::toFlColor;
using testing_support::FaceCase;
using testing_support::faceCases;

// The system colours the designs name, in FLTK's own look; any other colour as it is written.
TEST(FltkColours, system_colours_take_fltks_own_and_others_their_rgb) {
    EXPECT_EQ(toFlColor(platform::systemButtonFace), FL_BACKGROUND_COLOR);
    EXPECT_EQ(toFlColor(platform::systemWindowBackground), FL_WHITE);
    EXPECT_EQ(toFlColor(platform::systemWindowText), FL_BLACK);
    EXPECT_EQ(toFlColor(0x00FF0000), fl_rgb_color(0, 0, 255)) << "0x00BBGGRR";
    EXPECT_EQ(toFlColor(0x00C0C0C0), fl_rgb_color(192, 192, 192));
}

// What FLTK reads when it opens the face: the name it was given when the face was registered.
std::string_view openedName(Fl_Font face) { return Fl::get_font(face); }

TEST(FltkFaces, each_design_font_opens_its_own_style_after_all_are_registered) {
    std::vector<Fl_Font> faces;
    for (const FaceCase& face : faceCases()) faces.push_back(chooseFont(face.font, {}).face);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(openedName(faces[i]), faceCases()[i].fltkName) << faceCases()[i].testName;
    }
}

TEST(FltkFaces, the_same_font_keeps_its_face) {
    const Font credit{.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true};
    const Fl_Font first = chooseFont(credit, {}).face;
    for (const FaceCase& face : faceCases()) chooseFont(face.font, {});
    EXPECT_EQ(chooseFont(credit, {}).face, first);
}

// Points are 1/72 inch at every density; the default face, in pixels at 96 dpi, grows alike.
TEST(FltkFaces, sizes_follow_the_screens_density) {
    const Font title{.face = "ＭＳ Ｐゴシック", .points = 20.25};
    const Font credit{.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true};
    struct SizeCase {
        double dotsPerInch;
        int title;
        int credit;
        int standard;
    };
    for (const SizeCase& c :
         {SizeCase{96, 27, 18, FL_NORMAL_SIZE}, SizeCase{144, 41, 27, 21}, SizeCase{192, 54, 36, 28}}) {
        const platform::Density density{c.dotsPerInch};
        EXPECT_EQ(chooseFont(title, density).size, c.title) << c.dotsPerInch;
        EXPECT_EQ(chooseFont(credit, density).size, c.credit) << c.dotsPerInch;
        EXPECT_EQ(chooseFont(std::nullopt, density).size, c.standard) << c.dotsPerInch;
    }
    EXPECT_EQ(chooseFont(credit, platform::Density{192}).face, chooseFont(credit, {}).face);
}

}  // namespace
