// Makes the system read its monitors again and tells every window, as Windows does when a
// monitor is plugged in or out. A console program, used by test_monitors_wine.py.
//
//   display-change
//
// ChangeDisplaySettingsEx with the primary's current mode changes nothing, and under Wine's
// X11 driver it reads the X server's monitors afresh: on its own, Wine notices no monitor
// that xrandr adds or removes. Wine then broadcasts WM_DISPLAYCHANGE itself, but takes
// the message back from a window whose thread has not looked at its messages within two
// seconds, and the show looks only at its pumps; so this program sends the message to every
// top-level window once more and waits for each to have handled it. It prints the virtual
// screen that the system now reports, and ends with 0; with 1 if the system refused:
//
//   virtual LEFT TOP WIDTH HEIGHT
#include <windows.h>

#include <cstdio>

int main() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    const LONG refused = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (refused != DISP_CHANGE_SUCCESSFUL) {
        std::printf("refused %ld\n", refused);
        return 1;
    }
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    constexpr UINT patience = 120'000;  // milliseconds for each window; only a hung one comes near it
    SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, mode.dmBitsPerPel,
                        MAKELPARAM(mode.dmPelsWidth, mode.dmPelsHeight), SMTO_NORMAL, patience, nullptr);
    std::printf("virtual %d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    return 0;
}
