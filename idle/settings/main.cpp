// lumitrox-settings: the idle watcher's settings window, which a desktop's menu of settings
// opens. It reads what is set, and OK sets it at login and in this session at once. One window
// a session: a second launch brings the first to the front.
#include <FL/x.H>

#include <cstdio>
#include <exception>

#include "idle/settings/one_window.h"
#include "idle/settings/settings_window.h"
#include "idle/this_program.h"
#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/fltk_internals.h"
#include "platform/fltk/x11/screen_density.h"

int main() {
    using namespace idle;
    settings::OneWindow one;
    // A holder that ends between the two steps leaves the name free for this window.
    if (!one.take() && settings::OneWindow::callTheFirst()) return 0;
    try {
        platform::fltk::settleOptionsWithoutPreferenceFiles();
        platform::fltk::handleXFaults();
        platform::fltk::openDisplay();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumitrox-settings: %s\n", error.what());
        return 1;
    }
    settings::SettingsWindow window{
        platform::fltk::screenDensity(fl_display),
        settings::currentSituation(),
        {.watcher = besideThisProgram("lumitrox-idle"), .saver = besideThisProgram("lumitrox")}};
    one.answer([&window] { window.bringBack(); });
    window.run();
    return 0;
}
