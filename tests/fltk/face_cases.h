// Every style of every face that the designs can name, with the name FLTK opens it by: for the
// tests of the faces and of the labels drawn in them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/design.h"

namespace testing_support {

struct FaceCase {
    std::string_view testName;
    platform::Font font;
    std::string_view fltkName;  // FLTK's Xft name: the style letter, then the installed face
};

// Every style of every mapped face, more than a face list's first few slots: registering them
// in turn moves whatever held the earlier names.
inline const std::vector<FaceCase>& faceCases() {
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

}  // namespace testing_support
