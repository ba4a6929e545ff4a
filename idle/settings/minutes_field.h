// The minutes field: typed, or stepped with Up and Down (Page Up and Down by ten) and with the
// small arrows beside it, always within what the window takes. What is typed stays as typed:
// the window reads it at OK, and refuses what it cannot take rather than changing it.
#pragma once

#include <FL/Fl_Group.H>

#include <functional>
#include <string>

class Fl_Int_Input;

namespace idle::settings {

class MinutesField : public Fl_Group {
public:
    MinutesField(int x, int y, int width, int height, Fl_Fontsize textSize);

    [[nodiscard]] std::string text() const;
    void minutes(int minutes);
    // `edited` is called after each change the user makes.
    void whenEdited(std::function<void()> edited) { edited_ = std::move(edited); }
    // The focus in the field, its text chosen whole, for the user to type it again.
    void chooseAll();

private:
    void step(int by);

    Fl_Int_Input* input_ = nullptr;  // the group owns its widgets
    std::function<void()> edited_;
};

}  // namespace idle::settings
