// Which Wayland idle protocol the watcher uses, from the globals a compositor offers.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "idle/sources/wayland_idle.h"

namespace {

using idle::wayland::Offer;
using idle::wayland::Protocol;

struct ChoiceCase {
    const char* desk;
    Offer offer;
    std::optional<Protocol> chosen;
    const char* missing;
};

void PrintTo(const ChoiceCase& choice, std::ostream* out) { *out << choice.desk; }

class ProtocolChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ProtocolChoice, PrefersExtIdleNotifyAndNeedsASeat) {
    const ChoiceCase& choice = GetParam();
    std::string missing;
    EXPECT_EQ(idle::wayland::chooseProtocol(choice.offer, missing), choice.chosen) << choice.desk;
    EXPECT_EQ(missing, choice.missing) << choice.desk;
}

const ChoiceCase choices[] = {
    {"KWin 5.27, which offers both",
     {.seat = true, .extIdleNotifier = true, .kdeIdle = true},
     Protocol::extIdleNotify,
     ""},
    {"sway 1.8", {.seat = true, .extIdleNotifier = true, .kdeIdle = false}, Protocol::extIdleNotify, ""},
    {"sway 1.7", {.seat = true, .extIdleNotifier = false, .kdeIdle = true}, Protocol::kdeIdle, ""},
    {"Mutter, which offers neither",
     {.seat = true, .extIdleNotifier = false, .kdeIdle = false},
     std::nullopt,
     "the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle"},
    {"a compositor without a seat",
     {.seat = false, .extIdleNotifier = true, .kdeIdle = true},
     std::nullopt,
     "the compositor offers no seat"},
};

INSTANTIATE_TEST_SUITE_P(Compositors, ProtocolChoice, testing::ValuesIn(choices));

}  // namespace
