// Which autostart entries start a screen saver at login on which desktop.
#include "idle/login_screen_saver.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"

namespace {

// light-locker's own entry, as Debian installs it, less its translations.
constexpr const char* lightLocker =
    "[Desktop Entry]\nType=Application\nName=Screen Locker\nExec=light-locker\nNoDisplay=true\n"
    "NotShowIn=GNOME;Unity;\n";

// The entry is a std::string, not a const char*, because some rows append a key to the shared
// light-locker text. The desktops are names joined by colons, as in XDG_CURRENT_DESKTOP; an empty
// list means no desktop at all.
struct EntryCase {
    const char* what;
    std::string entry;
    const char* desktops;
    bool starts;
};

class LoginScreenSaver : public testing::TestWithParam<EntryCase> {};

TEST_P(LoginScreenSaver, StartsWhereItsEntrySays) {
    EXPECT_EQ(idle::startsAtLogin(GetParam().entry, GetParam().desktops), GetParam().starts);
}

// The shared entry ends in a newline, so an appended key starts a line of its own. With
// "ubuntu:GNOME" one name found in NotShowIn is enough to keep the program from starting, though
// ubuntu is not listed. OnlyShowIn=XFCE4 must not match XFCE, which a search for part of the text
// would get wrong.
const EntryCase entryCases[] = {
    {"on Xfce", lightLocker, "XFCE", true},
    {"on a desktop of several names", lightLocker, "X-Cinnamon:XFCE", true},
    {"not on a desktop it is not shown in", lightLocker, "GNOME", false},
    {"not on one of several names it is not shown in", lightLocker, "ubuntu:GNOME", false},
    {"not without a desktop that reads the entries", lightLocker, "", false},
    {"not when the user hid it", std::string{lightLocker} + "Hidden=true\n", "XFCE", false},
    {"not when GNOME's switch is off", std::string{lightLocker} + "X-GNOME-Autostart-enabled=false\n", "XFCE", false},
    {"only where it is shown in", "[Desktop Entry]\nExec=light-locker\nOnlyShowIn=LXDE;\n", "LXDE", true},
    {"not elsewhere", "[Desktop Entry]\nExec=light-locker\nOnlyShowIn=LXDE;\n", "XFCE", false},
    {"a name is matched whole", "[Desktop Entry]\nExec=light-locker\nOnlyShowIn=XFCE4;\n", "XFCE", false},
    {"not an entry without a program", "[Desktop Entry]\nName=Screen Locker\n", "XFCE", false},
};

INSTANTIATE_TEST_SUITE_P(Entries, LoginScreenSaver, testing::ValuesIn(entryCases), testing_support::NamedByWhat{});

}  // namespace
