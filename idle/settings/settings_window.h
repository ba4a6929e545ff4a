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
#include "platform/density.h"

class Fl_Box;
class Fl_Check_Button;
class Fl_Spinner;
class Fl_Widget;
class Fl_Window;

namespace platform::fltk {
class FltkPicture;
}

namespace idle::settings {

// What the window opens with, read from the login entry and the session.
struct Situation {
    Choice choice;
    std::optional<RunningWatcher> running;
    // Empty where the desktop offers an idle source; else why it does not.
    std::string missingSource;
};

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

    const platform::Density density_;
    const Programs programs_;
    const bool offered_;
    std::unique_ptr<Fl_Window> window_;
    std::shared_ptr<const platform::fltk::FltkPicture> icon_;
    Fl_Check_Button* switch_ = nullptr;  // the window owns its widgets
    Fl_Spinner* minutes_ = nullptr;
    Fl_Box* sessionLine_ = nullptr;
    ChildProgram show_;
    ChildProgram about_;
};

}  // namespace idle::settings
