#include "platform/fltk/style.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>

namespace platform::fltk {
namespace {

struct FaceMapping {
    std::string_view designFace;
    std::string_view installedFace;
};

// Japanese faces go to the IPA fonts, made to the same metrics; others to the default sans.
constexpr std::array<FaceMapping, 3> faceMappings{{
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Sans Serif", "Sans"},
}};

// FLTK's Xft fonts carry their style in the name's first character.
char styleLetter(bool bold, bool italic) {
    if (bold && italic) return 'P';
    if (bold) return 'B';
    if (italic) return 'I';
    return ' ';
}

Fl_Font registerFace(std::string name) {
    // FLTK keeps the pointer, not a copy: a deque never moves the names it holds, while a
    // vector that grows would move short names out from under it.
    static std::deque<std::string> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(i));
    }
    names.push_back(std::move(name));
    const auto face = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(names.size() - 1));
    Fl::set_font(face, names.back().c_str());
    return face;
}

}  // namespace

Fl_Color toFlColor(Color color) {
    if (isSystemColor(color)) {
        switch (color) {
        case systemWindowBackground: return FL_WHITE;
        case systemWindowText: return FL_BLACK;
        default: return FL_BACKGROUND_COLOR;
        }
    }
    return fl_rgb_color(static_cast<uchar>(color), static_cast<uchar>(color >> 8U), static_cast<uchar>(color >> 16U));
}

FontChoice chooseFont(const std::optional<Font>& font, const Density& density) {
    if (!font) return {.size = density.scaled(FL_NORMAL_SIZE)};
    std::string_view face = "Sans";
    for (const FaceMapping& mapping : faceMappings) {
        if (mapping.designFace == font->face) face = mapping.installedFace;
    }
    std::string name(1, styleLetter(font->weight >= 700, font->italic));
    name += face;
    // At 96 dots per inch 20.25 pt is 27 pixels and 13.5 pt is 18; at 192, 54 and 36.
    return {registerFace(std::move(name)), density.fontPixels(font->points)};
}

int textWidth(const FontChoice& font, std::string_view text) {
    fl_font(font.face, font.size);
    int width = 0;
    int height = 0;
    fl_measure(std::string{text}.c_str(), width, height, 0);
    return width;
}

FontChoice fitted(FontChoice font, std::string_view text, int room) {
    while (font.size > 1 && textWidth(font, text) > room) --font.size;
    return font;
}

}  // namespace platform::fltk
