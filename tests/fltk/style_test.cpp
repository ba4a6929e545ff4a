// The FLTK colours and faces: the system colours in FLTK's own look; each design font opens the
// installed face of its style, and every label is drawn in the face its own design names,
// whatever was registered before or after it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/controls.h"
#include "platform/fltk/style.h"

namespace {

using platform::Font;
using platform::fltk::chooseFont;
using platform::fltk::toFlColor;

// The system colours the designs name, in FLTK's own look; any other colour as it is written.
TEST(FltkColours, system_colours_take_fltks_own_and_others_their_rgb) {
    EXPECT_EQ(toFlColor(platform::systemButtonFace), FL_BACKGROUND_COLOR);
    EXPECT_EQ(toFlColor(platform::systemWindowBackground), FL_WHITE);
    EXPECT_EQ(toFlColor(platform::systemWindowText), FL_BLACK);
    EXPECT_EQ(toFlColor(0x00FF0000), fl_rgb_color(0, 0, 255)) << "0x00BBGGRR";
    EXPECT_EQ(toFlColor(0x00C0C0C0), fl_rgb_color(192, 192, 192));
}

struct FaceCase {
    std::string_view testName;
    Font font;
    std::string_view fltkName;  // FLTK's Xft name: the style letter, then the installed face
};

// Every style of every mapped face, more than a face list's first few slots: registering them
// in turn moves whatever held the earlier names.
const std::vector<FaceCase>& faceCases() {
    static const std::vector<FaceCase> cases{
        {"proportional_gothic", {.face = "ＭＳ Ｐゴシック", .points = 20.25}, " IPAPGothic"},
        {"proportional_gothic_bold", {.face = "ＭＳ Ｐゴシック", .weight = 700}, "BIPAPGothic"},
        {"proportional_gothic_italic", {.face = "ＭＳ Ｐゴシック", .italic = true}, "IIPAPGothic"},
        {"proportional_gothic_bold_italic", {.face = "ＭＳ Ｐゴシック", .weight = 700, .italic = true}, "PIPAPGothic"},
        {"fixed_gothic", {.face = "ＭＳ ゴシック"}, " IPAGothic"},
        {"fixed_gothic_bold", {.face = "ＭＳ ゴシック", .weight = 700}, "BIPAGothic"},
        {"fixed_gothic_italic", {.face = "ＭＳ ゴシック", .italic = true}, "IIPAGothic"},
        {"fixed_gothic_bold_italic",
         {.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true},
         "PIPAGothic"},
        {"sans_serif", {.face = "MS Sans Serif"}, " Sans"},
        {"sans_serif_bold", {.face = "MS Sans Serif", .weight = 700}, "BSans"},
        {"sans_serif_italic", {.face = "MS Sans Serif", .italic = true}, "ISans"},
        {"unknown_face_bold_italic", {.face = "Wingdings", .weight = 700, .italic = true}, "PSans"},
    };
    return cases;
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

TEST(FltkFaces, each_label_is_drawn_in_the_face_of_its_design) {
    Fl_Window window{400, 200};
    window.end();
    for (const FaceCase& face : faceCases()) {
        platform::fltk::addLabelWidget(window,
                                       {.name = face.testName,
                                        .caption = "by Lumitrox team",
                                        .bounds = {0, 0, 1500, 300},
                                        .font = face.font,
                                        .transparent = true},
                                       {});
    }
    ASSERT_EQ(static_cast<std::size_t>(window.children()), faceCases().size());
    for (int i = 0; i < window.children(); ++i) {
        const FaceCase& face = faceCases()[static_cast<std::size_t>(i)];
        EXPECT_EQ(openedName(window.child(i)->labelfont()), face.fltkName) << face.testName;
        EXPECT_EQ(window.child(i)->labelsize(), chooseFont(face.font, {}).size) << face.testName;
    }
}

}  // namespace
