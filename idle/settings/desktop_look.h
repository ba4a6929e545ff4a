// The settings window in the look of the desktops' own settings (GNOME's, Plasma's, Xfce's):
// flat light colours, rounded controls with a thin border, the default button in the accent
// colour, and a solid focus ring in place of FLTK's faint dotted one.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

class Fl_Check_Button;

namespace idle::settings {

// Sets the scheme, the colours and the box types; called once, before any window is made.
void useDesktopLook();

// Rounded and flat, in the button colour unless it has one of its own.
void lookOfButton(Fl_Button& button);

// A check box and its label, clear of the focus ring drawn around them.
void lookOfCheck(Fl_Check_Button& check);

// A text field: flat, with the thin border of the buttons.
void lookOfField(Fl_Widget& field);

// The ring around the control that has the keyboard focus.
void drawFocusRing(int x, int y, int width, int height);

// A control drawn as its toolkit draws it, with the solid ring in place of the dotted one.
template <typename Control>
class Ringed : public Control {
public:
    using Control::Control;

protected:
    void draw() override {
        // The dotted ring is drawn only while focus is shown at all; drawing takes no focus.
        const int shown = Fl::visible_focus();
        Fl::visible_focus(0);
        Control::draw();
        Fl::visible_focus(shown);
        if (Fl::focus() == this && shown != 0) drawFocusRing(this->x(), this->y(), this->w(), this->h());
    }
};

// The window's default button: Enter presses it from anywhere the focused control leaves
// Enter alone, and it stands out in the accent colour.
class DefaultButton : public Ringed<Fl_Button> {
public:
    DefaultButton(int x, int y, int width, int height, const char* label = nullptr);
    int handle(int event) override;
};

}  // namespace idle::settings
