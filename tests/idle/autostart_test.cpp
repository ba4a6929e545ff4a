// The program's path in the autostart entry's Exec key, as desktops read it back.
#include "idle/autostart.h"

#include <gtest/gtest.h>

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

}  // namespace
