// Colours and fonts of the designs in FLTK's terms.
#pragma once

#include <optional>
#include <string_view>

#include <FL/Enumerations.H>

#include "platform/density.h"

namespace platform::fltk {

// 0x00BBGGRR, or a system colour (top bit set) in the usual Windows look.
Fl_Color toFlColor(Color color);

struct FontChoice {
    Fl_Font face = FL_HELVETICA;
    Fl_Fontsize size = FL_NORMAL_SIZE;
};

// The designs name Windows fonts; each maps to an installed face of the same metrics. A face
// that is missing falls back through fontconfig to a default, never failing the run. The size
// is the font's points at the screen's density; without a font, FLTK's own size, scaled alike.
FontChoice chooseFont(const std::optional<Font>& font, const Density& density);

// How wide the text is drawn in the font, in pixels.
int textWidth(const FontChoice& font, std::string_view text);

// The font at the largest size, not above its own, at which the text is at most `room` pixels
// wide. A face does not grow exactly with the density: hinting rounds each glyph's advance to
// whole pixels, so a text that fits its place at 96 dpi can come out wider than that place
// grown by 1.25, and is cut.
FontChoice fitted(FontChoice font, std::string_view text, int room);

}  // namespace platform::fltk
