// lumitrox-settings: the idle watcher's settings window, which a desktop's menu of settings
// opens. It reads what is set, and OK sets it at login and in this session at once.
#include <FL/x.H>

#include <cstdio>
#include <exception>

#include "idle/autostart.h"
#include "idle/idle_probe.h"
#include "idle/session_watcher.h"
#include "idle/settings/settings_window.h"
#include "idle/this_program.h"
#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/fltk_internals.h"
#include "platform/fltk/x11/screen_density.h"

int main() {
    using namespace idle;
    try {
        platform::fltk::settleOptionsWithoutPreferenceFiles();
        platform::fltk::handleXFaults();
        platform::fltk::openDisplay();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumitrox-settings: %s\n", error.what());
        return 1;
    }
    const std::optional<RunningWatcher> running = runningWatcher();
    // Where a watcher runs, the desktop has offered it an idle source already.
    const settings::Situation situation{
        .choice = settings::initialChoice(delayAtLogin(), running),
        .running = running,
        .missingSource = running ? std::string{} : missingIdleSource(),
    };
    settings::SettingsWindow window{
        platform::fltk::screenDensity(fl_display),
        situation,
        {.watcher = besideThisProgram("lumitrox-idle"), .saver = besideThisProgram("lumitrox")}};
    window.run();
    return 0;
}
