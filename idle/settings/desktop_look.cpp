#include "idle/settings/desktop_look.h"

#include <FL/Fl_Check_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace idle::settings {
namespace {

// Colours of a light desktop theme: the window, the fields, the text, the controls' border,
// and the accent that marks the default button, a check and the focus.
constexpr Fl_Color windowColour = 0xF6F5F400;
constexpr Fl_Color fieldColour = 0xFFFFFF00;
constexpr Fl_Color textColour = 0x24242400;
constexpr Fl_Color borderColour = 0xC0BCB800;
constexpr Fl_Color accentColour = 0x3584E400;
constexpr Fl_Color pressedAccentColour = 0x1C71D800;
constexpr Fl_Color buttonColour = 0xEAE8E600;

constexpr auto raisedBox = FL_FREE_BOXTYPE;
constexpr auto pressedBox = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 1);
// Nothing drawn, a margin kept: the check box stands clear of the focus ring around it.
constexpr auto marginBox = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 2);
constexpr int ringMargin = 4;

void filledRounded(int x, int y, int width, int height, int radius) {
    const int d = 2 * radius;
    fl_rectf(x + radius, y, width - d, height);
    fl_rectf(x, y + radius, width, height - d);
    fl_pie(x, y, d, d, 90, 180);
    fl_pie(x + width - d - 1, y, d, d, 0, 90);
    fl_pie(x, y + height - d - 1, d, d, 180, 270);
    fl_pie(x + width - d - 1, y + height - d - 1, d, d, 270, 360);
}

int cornerRadius(int width, int height) { return std::clamp(std::min(width, height) / 7, 2, 6); }

// A flat rounded box: a thin border, the control's colour inside.
void drawRounded(int x, int y, int width, int height, Fl_Color fill) {
    const int radius = cornerRadius(width, height);
    fl_color(fill == accentColour || fill == pressedAccentColour ? pressedAccentColour : borderColour);
    filledRounded(x, y, width, height, radius);
    fl_color(fill);
    filledRounded(x + 1, y + 1, width - 2, height - 2, std::max(radius - 1, 1));
}

void drawRaised(int x, int y, int width, int height, Fl_Color fill) { drawRounded(x, y, width, height, fill); }

// Pressed: a shade darker, as the desktops' buttons are while held.
void drawPressed(int x, int y, int width, int height, Fl_Color fill) {
    drawRounded(x, y, width, height, fill == accentColour ? pressedAccentColour : fl_darker(fill));
}

void drawNothing(int /*x*/, int /*y*/, int /*width*/, int /*height*/, Fl_Color /*fill*/) {}

}  // namespace

void useDesktopLook() {
    Fl::scheme("gleam");
    Fl::set_boxtype(raisedBox, drawRaised, 1, 1, 2, 2);
    Fl::set_boxtype(pressedBox, drawPressed, 1, 1, 2, 2);
    Fl::set_boxtype(marginBox, drawNothing, ringMargin, ringMargin, 2 * ringMargin, 2 * ringMargin);
    Fl::set_color(FL_SELECTION_COLOR, accentColour);
    Fl::set_color(FL_BACKGROUND_COLOR, windowColour);
    Fl::set_color(FL_BACKGROUND2_COLOR, fieldColour);
    Fl::set_color(FL_FOREGROUND_COLOR, textColour);
}

void lookOfButton(Fl_Button& button) {
    button.box(raisedBox);
    button.down_box(pressedBox);
    if (button.color() == FL_BACKGROUND_COLOR) button.color(buttonColour);
}

void lookOfCheck(Fl_Check_Button& check) { check.box(marginBox); }

void lookOfField(Fl_Widget& field) { field.box(raisedBox); }

// Two pixels at the designed size, thicker as the controls grow with the density.
void drawFocusRing(int x, int y, int width, int height) {
    const int thickness = std::max(2, std::min(width, height) / 12);
    fl_color(accentColour);
    for (int inset = 0; inset < thickness; ++inset)
        fl_rect(x + inset, y + inset, width - 2 * inset, height - 2 * inset);
}

DefaultButton::DefaultButton(int x, int y, int width, int height, const char* label)
    : Ringed<Fl_Button>{x, y, width, height, label} {
    color(accentColour, pressedAccentColour);
    labelcolor(FL_WHITE);
    lookOfButton(*this);
}

int DefaultButton::handle(int event) {
    const bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
    if (event == FL_SHORTCUT && enter && active_r()) {
        do_callback();
        return 1;
    }
    return Ringed<Fl_Button>::handle(event);
}

}  // namespace idle::settings
