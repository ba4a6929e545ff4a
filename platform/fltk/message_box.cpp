#include "platform/fltk/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "platform/fltk/style.h"
#include "resources/identity.h"

namespace platform::fltk {

void runMessageBox(std::string_view prompt, const Density& density) {
    const FontChoice font = chooseFont(Font{.face = "ＭＳ Ｐゴシック", .points = 9, .weight = 400}, density);
    fl_font(font.face, font.size);
    int textWidth = 0;
    int textHeight = 0;
    const std::string text{prompt};
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    const int margin = density.scaled(16);
    const int buttonWidth = density.scaled(88);
    const int buttonHeight = density.scaled(26);
    const int width = std::max(textWidth + 2 * margin, buttonWidth + 2 * margin);
    const int height = textHeight + 3 * margin + buttonHeight;

    Fl_Window box{width, height};
    box.copy_label(std::string{resources::programTitle}.c_str());
    Fl_Box message{margin, margin, textWidth, textHeight};
    message.copy_label(text.c_str());
    message.labelfont(font.face);
    message.labelsize(font.size);
    // Not aligned to a side, where FLTK would move the text 3 pixels in and out of its box.
    message.align(FL_ALIGN_INSIDE);
    Fl_Button ok{(width - buttonWidth) / 2, height - margin - buttonHeight, buttonWidth, buttonHeight, "OK"};
    ok.labelsize(chooseFont(std::nullopt, density).size);
    ok.shortcut(FL_Enter);
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    box.end();
    box.size_range(width, height, width, height);
    box.position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
    box.set_modal();
    box.show();
    ok.take_focus();
    while (box.shown()) Fl::wait();
}

}  // namespace platform::fltk
