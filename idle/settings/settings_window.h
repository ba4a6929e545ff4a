// The watcher's settings window: whether the show starts by itself and after how many minutes,
// Preview, About, OK and Cancel. Drawn by FLTK with the dialog's fonts, at its designed size at
// the screen's density.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "idle/session_plan.h"
#include "idle/settings/child_program.h"
#include "idle/settings/choice.h"
#include "idle/settings/minutes_field.h"
#include "platform/density.h"

class Fl_Box;
class Fl_Check_Button;
class Fl_Widget;
class Fl_Window;

namespace platform::fltk {
class FltkPicture;
}

namespace idle::settings {

// What the window shows, read from the login entry and the session when it opens and whenever
// it is brought back.
struct Situation {
    Setting setting;
    Choice choice;
    // Empty where the desktop offers an idle source; else why it does not.
    std::string missingSource;
};
Situation currentSituation();

// The programs the window starts, beside it.
struct Programs {
    std::string watcher;  // lumitrox-idle
    std::string saver;    // lumitrox
};

class SettingsWindow {
public:
    SettingsWindow(const platform::Density& density, const Situation& situation, Programs programs);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Shows it and returns once it is closed.
    void run();
    // A later launch asked for the window: to the front, showing what is set now, with the
    // changes the user has made in it and not yet confirmed kept.
    void bringBack();

private:
    void addHeading();
    void addSwitch(const Situation& situation);
    void addPreview();
    void addButtons();

    void okClick();
    void cancelClick();
    void previewClick();
    void aboutClick();
    void tell(const std::string& message);
    [[nodiscard]] Choice chosen(int minutes) const;
    void show(const Choice& choice);
    void showStatus(const Setting& setting);
    void refuseMinutes();
    void keepAboutAbove();
    static void keepAboutAboveLater(void* window);

    const platform::Density density_;
    const Programs programs_;
    const bool offered_;
    std::unique_ptr<Fl_Window> window_;
    std::shared_ptr<const platform::fltk::FltkPicture> icon_;
    Fl_Check_Button* switch_ = nullptr;  // the window owns its widgets
    MinutesField* minutes_ = nullptr;
    Fl_Box* statusLine_ = nullptr;
    // What the window showed when it last read what is set: a part the user changed differs.
    Choice shown_;
    bool refused_ = false;
    int aboutLooksLeft_ = 0;
    ChildProgram show_;
    ChildProgram about_;
};

}  // namespace idle::settings
