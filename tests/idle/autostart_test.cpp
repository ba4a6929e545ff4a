// The program's path in the autostart entry's Exec key, as desktops read it back; the delay
// that an entry starts the watcher with, as the settings window reads it back.
#include "idle/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/case_names.h"

namespace {

struct ExecCase {
    const char* path;
    const char* written;
};

void PrintTo(const ExecCase& exec, std::ostream* out) { *out << exec.path; }

class ExecArgument : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecArgument, IsWrittenSoThatTheDesktopReadsThePathBack) {
    EXPECT_EQ(idle::execArgument(GetParam().path), GetParam().written);
}

const ExecCase execCases[] = {
    {"/usr/bin/lumitrox-idle", "/usr/bin/lumitrox-idle"},
    {"/opt/100%/lumitrox-idle", "/opt/100%%/lumitrox-idle"},
    {"/home/a b/lumitrox-idle", R"("/home/a b/lumitrox-idle")"},
    {"/home/a'b/x", R"("/home/a'b/x")"},
    {R"(/home/a"b/x)", R"("/home/a\\"b/x")"},
    {R"(/home/a\b/x)", R"("/home/a\\\\b/x")"},
    {"/home/$HOME/x", R"("/home/\\$HOME/x")"},
    {"/home/`x`/y", R"("/home/\\`x\\`/y")"},
    {"/home/a b/100%", R"("/home/a b/100%%")"},
    {"/home/a\nb/x", R"("/home/a\nb/x")"},
};

INSTANTIATE_TEST_SUITE_P(Paths, ExecArgument, testing::ValuesIn(execCases));

using namespace std::chrono_literals;

struct EntryCase {
    const char* what;
    const char* entry;
    std::optional<std::chrono::milliseconds> delay;
};

class DelayInEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(DelayInEntry, IsTheDelayTheWatcherStartsWithAtLogin) {
    EXPECT_EQ(idle::delayInEntry(GetParam().entry), GetParam().delay);
}

const EntryCase entryCases[] = {
    {"as written", "[Desktop Entry]\nType=Application\nExec=/usr/bin/lumitrox-idle --after 5m\nNoDisplay=true\n", 5min},
    {"a path with spaces", "[Desktop Entry]\nExec=\"/home/a b/lumitrox-idle\" --after 1h30m\n", 90min},
    {"another option after the delay", "[Desktop Entry]\nExec=lumitrox-idle --after 20m --verbose\n", 20min},
    {"without a delay the watcher's own", "[Desktop Entry]\nExec=/usr/bin/lumitrox-idle\n", 10min},
    {"a delay the watcher refuses", "[Desktop Entry]\nExec=/usr/bin/lumitrox-idle --after 10\n", std::nullopt},
    {"hidden", "[Desktop Entry]\nExec=/usr/bin/lumitrox-idle --after 5m\nHidden=true\n", std::nullopt},
    {"turned off in GNOME", "[Desktop Entry]\nExec=lumitrox-idle --after 5m\nX-GNOME-Autostart-enabled=false\n",
     std::nullopt},
    {"no Exec key", "[Desktop Entry]\nType=Application\nExecutable=lumitrox-idle --after 5m\n", std::nullopt},
    {"no entry", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Entries, DelayInEntry, testing::ValuesIn(entryCases), testing_support::NamedByWhat{});

// A folder of the test's own as XDG_CONFIG_HOME, for as long as the case runs.
class ConfigFolder {
public:
    ConfigFolder() {
        if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error{"cannot make a folder"};
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~ConfigFolder() {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(path_);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    [[nodiscard]] std::string entry() const {
        std::ifstream in{path_ + "/autostart/lumitrox-idle.desktop"};
        return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    }

private:
    std::string path_ = (std::filesystem::temp_directory_path() / "lumitrox-autostart-XXXXXX").string();
};

struct TryExecCase {
    const char* path;
    const char* line;
};

void PrintTo(const TryExecCase& tryExec, std::ostream* out) { *out << tryExec.path; }

class TryExec : public testing::TestWithParam<TryExecCase> {};

// Desktops skip an autostart entry whose TryExec names no program: once the package is
// removed, no login starts a watcher that is gone.
TEST_P(TryExec, NamesTheWatchersProgramAsADesktopReadsItBack) {
    const ConfigFolder folder;
    ASSERT_TRUE(idle::enableAtLogin(std::chrono::minutes{5}, GetParam().path).ok);
    EXPECT_NE(folder.entry().find(std::string{"\n"} + GetParam().line + "\n"), std::string::npos) << folder.entry();
}

const TryExecCase tryExecCases[] = {
    {"/usr/bin/lumitrox-idle", "TryExec=/usr/bin/lumitrox-idle"},
    {"/home/a b/100%/lumitrox-idle", "TryExec=/home/a b/100%/lumitrox-idle"},
    {R"(/home/a\b/x)", R"(TryExec=/home/a\\b/x)"},
    {"/home/a\nb/x", R"(TryExec=/home/a\nb/x)"},
    {"/home/a\tb/x", R"(TryExec=/home/a\tb/x)"},
};

INSTANTIATE_TEST_SUITE_P(Paths, TryExec, testing::ValuesIn(tryExecCases));

// The entry that --enable writes is the one the settings window reads back, in a folder of the
// test's own.
TEST(AutostartEntry, ReadsBackWhatEnableWroteAndNothingOnceDisabled) {
    std::string folder = (std::filesystem::temp_directory_path() / "lumitrox-autostart-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", folder.c_str(), 1), 0);
    EXPECT_EQ(idle::delayAtLogin(), std::nullopt);
    for (const std::chrono::milliseconds delay : {std::chrono::milliseconds{25min}, std::chrono::milliseconds{90s}}) {
        ASSERT_TRUE(idle::enableAtLogin(delay, "/usr/bin/lumitrox-idle").ok);
        EXPECT_EQ(idle::delayAtLogin(), std::optional{delay});
    }
    // Turned off from the settings window: no show at login, the minutes kept for next time.
    ASSERT_TRUE(idle::turnOffAtLogin(40min, "/usr/bin/lumitrox-idle").ok);
    EXPECT_EQ(idle::delayAtLogin(), std::nullopt);
    EXPECT_EQ(idle::delayKeptAtLogin(), std::optional{std::chrono::milliseconds{40min}});
    ASSERT_TRUE(idle::disableAtLogin().ok);
    EXPECT_EQ(idle::delayAtLogin(), std::nullopt);
    EXPECT_EQ(idle::delayKeptAtLogin(), std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
}

}  // namespace
