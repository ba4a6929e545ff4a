// The screen's density: how many twips a pixel holds at 96, 144 and 192 dpi, which setting
// texts name a density, and the two windows on a 3840 x 2160 screen at each, against the
// recording toolkit: the dialog's size and centring, the show's box and picture, and the
// pointer's positions in the saver window's twips.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/density.h"
#include "platform/recording/recording_toolkit.h"
#include "saver/frm_ssaver.h"
#include "setup/frm_ssetup.h"
#include "tests/support/case_names.h"
#include "tests/support/counting_pass.h"

namespace {

using platform::Density;
using platform::Integer;
using platform::recording::RecordingToolkit;

struct DensityCase {
    const char* what;
    double dotsPerInch;
    double twipsPerPixel;
    int dialogWidth;  // the dialog's inner area, 4650 x 2025 twips, in pixels
    int dialogHeight;
    int pictureWidth;  // a 199 x 149 frame, in pixels
    int pictureHeight;
};

const std::vector<DensityCase> densities{
    {"at_96_dpi", 96, 15, 310, 135, 199, 149},
    {"at_144_dpi", 144, 10, 465, 203, 299, 224},
    {"at_192_dpi", 192, 7.5, 620, 270, 398, 298},
};

class DensityTest : public testing::TestWithParam<DensityCase> {
protected:
    // A 3840 x 2160 screen.
    DensityTest() {
        toolkit.desk = {.whole = {0, 0, 3840, 2160}, .primary = {0, 0, 3840, 2160}};
        toolkit.setDensity(Density{GetParam().dotsPerInch});
    }

    RecordingToolkit toolkit;
};

TEST_P(DensityTest, APixelHoldsFourteenHundredFortyTwipsOverTheDotsPerInch) {
    const Density density{GetParam().dotsPerInch};
    EXPECT_DOUBLE_EQ(density.twipsPerPixel(), GetParam().twipsPerPixel);
    EXPECT_EQ(density.pixels(4650), GetParam().dialogWidth);
    EXPECT_EQ(density.pixels(2025), GetParam().dialogHeight);
    EXPECT_DOUBLE_EQ(density.twips(3840), 3840 * GetParam().twipsPerPixel);
    EXPECT_DOUBLE_EQ(toolkit.screenWidth(), 3840 * GetParam().twipsPerPixel);
    EXPECT_DOUBLE_EQ(toolkit.screenHeight(), 2160 * GetParam().twipsPerPixel);
}

// The dialog's design is in twips: its inner area grows with the density, and the load event's
// twips arithmetic centres it on the screen.
TEST_P(DensityTest, TheDialogHasItsDesignedSizeAndStandsInTheMiddle) {
    setup::FrmSsetup frmSsetup{toolkit.machine()};
    frmSsetup.form().load();
    const auto& window = toolkit.form("frmSsetup").window();
    EXPECT_EQ(window.outerWidth, GetParam().dialogWidth);
    EXPECT_EQ(window.outerHeight, GetParam().dialogHeight);
    EXPECT_NEAR(window.left, (3840 - GetParam().dialogWidth) / 2.0, 1.0);
    EXPECT_NEAR(window.top, (2160 - GetParam().dialogHeight) / 2.0, 1.0);
}

// The show places the box in twips, as on every screen; in pixels the places and the picture
// grow with the density.
TEST_P(DensityTest, TheShowsBoxStandsAtItsTwipsAndHoldsTheScaledPicture) {
    toolkit.setCommand("/S");
    toolkit.randoms = {0.5, 0.25};
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    auto& form = toolkit.form("frmSsaver");
    toolkit.atPump[1] = [&form] { form.click(); };
    frmSsaver.form().load();

    const double screenWidth = 3840 * GetParam().twipsPerPixel;
    const double screenHeight = 2160 * GetParam().twipsPerPixel;
    const auto left = std::find(toolkit.trace.begin(), toolkit.trace.end(),
                                "anipicbox.Left = " + platform::recording::number(screenWidth * 0.5 - 299));
    const auto top = std::find(toolkit.trace.begin(), toolkit.trace.end(),
                               "anipicbox.Top = " + platform::recording::number(screenHeight * 0.25 - 249));
    EXPECT_NE(left, toolkit.trace.end()) << "the placement works in twips";
    EXPECT_NE(top, toolkit.trace.end());
    const auto& box = form.pictureBox("anipicbox");
    EXPECT_NEAR(box.left, (screenWidth * 0.5 - 299) / GetParam().twipsPerPixel, 0.5);
    EXPECT_NEAR(box.top, (screenHeight * 0.25 - 249) / GetParam().twipsPerPixel, 0.5);
    EXPECT_EQ(box.width, GetParam().pictureWidth);
    EXPECT_EQ(box.height, GetParam().pictureHeight);
}

// A pointer position reaches a form of twips in its twips, and the saver's first-position rule
// holds: the same pixel again is no departure, one pixel away is.
TEST_P(DensityTest, PointerPositionsArriveInTwipsAndOnePixelAwayEndsTheShow) {
    std::vector<std::pair<float, float>> seen;
    const auto form =
        toolkit.createForm({.name = "frmTest", .scaleMode = platform::ScaleMode::Twips, .client = {0, 0, 1500, 1500}},
                           {.mouseMove = [&seen](Integer&, Integer&, float& x, float& y) { seen.emplace_back(x, y); }});
    toolkit.form("frmTest").core().pointerMoved(200, 101, {}, {});
    const auto perPixel = static_cast<float>(GetParam().twipsPerPixel);
    EXPECT_EQ(seen, (std::vector<std::pair<float, float>>{{200 * perPixel, 101 * perPixel}}));

    saver::FrmSsaver frmSsaver{toolkit.machine()};
    platform::FormCore& core = toolkit.form("frmSsaver").core();
    const auto stopRequested = [&frmSsaver] {
        testing_support::resetPassCount();
        platform::Long wt = 10;
        frmSsaver.SubWait(wt);
        return testing_support::passCount() == 1;
    };
    core.pointerMoved(200, 101, {}, {});
    core.pointerMoved(200, 101, {}, {});
    EXPECT_FALSE(stopRequested()) << "the first position, then the same again";
    core.pointerMoved(201, 101, {}, {});
    EXPECT_TRUE(stopRequested()) << "one pixel to the right";
}

INSTANTIATE_TEST_SUITE_P(Densities, DensityTest, testing::ValuesIn(densities), testing_support::NamedByWhat{});

struct SettingCase {
    const char* what;
    std::optional<std::string_view> text;
    double dotsPerInch;
};

class DensitySettingTest : public testing::TestWithParam<SettingCase> {};

TEST_P(DensitySettingTest, NamesADensityOrFallsBackTo96) {
    EXPECT_DOUBLE_EQ(Density::fromSetting(GetParam().text).dotsPerInch(), GetParam().dotsPerInch);
}

INSTANTIATE_TEST_SUITE_P(Settings, DensitySettingTest,
                         testing::Values(SettingCase{"none", std::nullopt, 96}, SettingCase{"scaled_twice", "192", 192},
                                         SettingCase{"with_a_fraction", "144.5", 144.5},
                                         SettingCase{"between_spaces", " 120 ", 120}, SettingCase{"empty", "", 96},
                                         SettingCase{"not_a_number", "large", 96},
                                         SettingCase{"a_number_and_more", "192dpi", 96}, SettingCase{"zero", "0", 96},
                                         SettingCase{"negative", "-192", 96}, SettingCase{"no_screens", "100000", 96},
                                         SettingCase{"lowest_taken", "24", 24},
                                         SettingCase{"highest_taken", "960", 960}),
                         testing_support::NamedByWhat{});

}  // namespace
