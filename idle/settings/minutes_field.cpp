/*
 * Builds a minutes entry from a text box and two repeating arrow buttons, with keys and arrows
 * going through one step routine. That routine reads the text, writes back the stepped number and
 * runs the edited callback. Typing reaches the same callback through the text box's own change
 * event, so the owner hears of both.
 */
#include "idle/settings/minutes_field.h"

#include <FL/Fl.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Repeat_Button.H>

#include <memory>

#include "idle/settings/choice.h"
#include "idle/settings/desktop_look.h"

namespace idle::settings {
namespace {

// The field's text box: the arrow keys step the minutes instead of moving the focus.
class MinutesInput : public Ringed<Fl_Int_Input> {
public:
    MinutesInput(int x, int y, int width, int height, std::function<void(int)> step)
        : Ringed<Fl_Int_Input>{x, y, width, height}, step_{std::move(step)} {}

    // A step key returns 1, so neither the input nor the group around it acts on it; other events
    // go on to FLTK unchanged.
    int handle(int event) override {
        if (event == FL_KEYBOARD) {
            if (const int by = stepOfKey(Fl::event_key()); by != 0) {
                step_(by);
                return 1;
            }
        }
        return Ringed<Fl_Int_Input>::handle(event);
    }

private:
    static int stepOfKey(int key) {
        switch (key) {
        case FL_Up: return 1;
        case FL_Down: return -1;
        case FL_Page_Up: return minutesPage;
        case FL_Page_Down: return -minutesPage;
        default: return 0;
        }
    }

    std::function<void(int)> step_;
};

}  // namespace

MinutesField::MinutesField(int x, int y, int width, int height, Fl_Fontsize textSize) : Fl_Group{x, y, width, height} {
    // At 60 by 26 pixels the arrows are 26 * 3 / 5 = 15 wide and the text box 60 - 15 - 2 = 43.
    const int arrows = height * 3 / 5;
    auto input = std::make_unique<MinutesInput>(x, y, width - arrows - 2, height, [this](int by) { step(by); });
    input->textsize(textSize);
    lookOfField(*input);
    input->maximum_size(4);
    input->when(FL_WHEN_CHANGED);
    input->callback(
        [](Fl_Widget* /*input*/, void* field) {
            auto& self = *static_cast<MinutesField*>(field);
            if (self.edited_) self.edited_();
        },
        this);
    input_ = input.release();  // added to this group, which owns it
    // The arrows are for the mouse; the keyboard steps from the field itself, so Tab skips them.
    const auto addArrow = [&](int top, const char* symbol, Fl_Callback* step) {
        auto arrow = std::make_unique<Fl_Repeat_Button>(x + width - arrows, top, arrows, height / 2, symbol);
        arrow->labelsize(std::max(height / 4, 6));
        arrow->visible_focus(0);
        lookOfButton(*arrow);
        arrow->callback(step, this);
        arrow.release();
    };
    addArrow(y, "@-28>", [](Fl_Widget* /*arrow*/, void* field) { static_cast<MinutesField*>(field)->step(1); });
    addArrow(y + height / 2, "@-22>",
             [](Fl_Widget* /*arrow*/, void* field) { static_cast<MinutesField*>(field)->step(-1); });
    end();
}

std::string MinutesField::text() const { return input_->value(); }

void MinutesField::minutes(int minutes) { input_->value(std::to_string(minutes).c_str()); }

void MinutesField::chooseAll() {
    input_->take_focus();
    // The cursor goes to the end and the mark to 0, so the next typed character replaces the whole
    // text.
    input_->position(input_->size(), 0);
}

void MinutesField::step(int by) {
    minutes(steppedMinutes(text(), by));
    input_->position(input_->size());
    // Setting the value from code runs no FLTK callback, so a step has to report itself here.
    if (edited_) edited_();
}

}  // namespace idle::settings
