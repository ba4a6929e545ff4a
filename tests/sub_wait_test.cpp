// SubWait counts passes of two nested loops and stops after one pass once quitFlag is -1.
#include <gtest/gtest.h>

#include <string>

#include "saver/frm_ssaver.h"
#include "tests/support/counting_pass.h"
#include "platform/recording/recording_toolkit.h"

namespace {

struct WaitCase {
    platform::Long wt;
    bool stopRequested;
    std::int64_t passes;
};

class SubWaitTest : public testing::TestWithParam<WaitCase> {};

std::string waitName(const testing::TestParamInfo<WaitCase>& info) {
    const WaitCase& c = info.param;
    // Test names may hold only letters, digits and underscores, so the minus sign becomes a word:
    // -600 with a stop gives wt_minus_600_stop_requested.
    const std::string wt = c.wt < 0 ? "minus_" + std::to_string(-c.wt) : std::to_string(c.wt);
    return "wt_" + wt + (c.stopRequested ? "_stop_requested" : "");
}

TEST_P(SubWaitTest, MakesTheCountedPassesAndLeavesTheCountAlone) {
    platform::recording::RecordingToolkit toolkit;
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    if (GetParam().stopRequested) toolkit.form("frmSsaver").click();
    // The count is shared by the whole test program, so passes from earlier cases would otherwise
    // add to this one.
    testing_support::resetPassCount();

    platform::Long wt = GetParam().wt;
    frmSsaver.SubWait(wt);

    EXPECT_EQ(testing_support::passCount(), GetParam().passes);
    EXPECT_EQ(wt, GetParam().wt);
}

// The counts are those of two loops from 0 to wt inclusive, (wt + 1) squared: 10 gives 11 * 11 =
// 121. A negative wt makes no pass at all, stop or not; otherwise a requested stop still lets one
// pass through.
INSTANTIATE_TEST_SUITE_P(Counts, SubWaitTest,
                         testing::Values(WaitCase{0, false, 1}, WaitCase{10, false, 121}, WaitCase{500, false, 251001},
                                         WaitCase{600, false, 361201}, WaitCase{-1, false, 0}, WaitCase{-600, true, 0},
                                         WaitCase{0, true, 1}, WaitCase{10, true, 1}, WaitCase{600, true, 1}),
                         waitName);

}  // namespace
