// Whether the compositor's outputs are on, as the watcher hears it through KWin's DPMS protocol
// and wlroots' output power management: a small compositor in the test's own process offers the
// outputs and the protocol, and tells each output's power as the test says, over a real Wayland
// connection (a socket pair) to the code that the watcher runs.
#include "idle/sources/wayland_power.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <wayland-server.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kde-dpms-server-protocol.h"
#include "wlr-output-power-server-protocol.h"

namespace {

using idle::wayland::followScreensPower;
using idle::wayland::PowerOffer;

enum class Protocol { kde, wlr };

void PrintTo(Protocol protocol, std::ostream* out) { *out << (protocol == Protocol::kde ? "KWin's DPMS" : "wlroots'"); }

// ---- The compositor -----------------------------------------------------------------------------

// Its outputs, each with the power objects that clients made for it.
class Compositor {
public:
    Compositor(Protocol protocol, std::vector<bool> offAtStart) : protocol_{protocol} {
        for (const bool off : offAtStart) {
            Output& output = outputs_.emplace_back(Output{this, off, {}, nullptr});
            output.global = wl_global_create(display_.get(), &wl_output_interface, 1, &output, bindOutput);
        }
        if (protocol == Protocol::kde) {
            wl_global_create(display_.get(), &org_kde_kwin_dpms_manager_interface, 1, this, bindKdeManager);
        } else {
            wl_global_create(display_.get(), &zwlr_output_power_manager_v1_interface, 1, this, bindWlrManager);
        }
    }

    wl_display* display() const { return display_.get(); }

    // The output's power changes, and the compositor tells every client that follows it.
    void turn(std::size_t index, bool off) {
        Output& output = at(index);
        output.off = off;
        for (wl_resource* power : output.powers) tell(power, off);
    }

    // wlroots' word that an output's power can no longer be followed (it is gone, or another
    // client controls it).
    void fail(std::size_t index) {
        for (wl_resource* power : at(index).powers) zwlr_output_power_v1_send_failed(power);
    }

private:
    struct Output {
        Compositor* self;
        bool off;
        std::list<wl_resource*> powers;
        wl_global* global;
    };
    struct DisplayDestroy {
        // The display ends its clients' connections only when asked: the client side has gone
        // by then, but the compositor's record of it is still to be freed.
        void operator()(wl_display* display) const {
            wl_display_destroy_clients(display);
            wl_display_destroy(display);
        }
    };

    Output& at(std::size_t index) {
        auto output = outputs_.begin();
        std::advance(output, static_cast<long>(index));
        return *output;
    }

    // KWin sends the mode in a group ended by done; wlroots sends the mode alone.
    void tell(wl_resource* power, bool off) const {
        if (protocol_ == Protocol::kde) {
            org_kde_kwin_dpms_send_mode(power, off ? ORG_KDE_KWIN_DPMS_MODE_OFF : ORG_KDE_KWIN_DPMS_MODE_ON);
            org_kde_kwin_dpms_send_done(power);
        } else {
            zwlr_output_power_v1_send_mode(power, off ? ZWLR_OUTPUT_POWER_V1_MODE_OFF : ZWLR_OUTPUT_POWER_V1_MODE_ON);
        }
    }

    static void destroyResource(wl_client* /*client*/, wl_resource* resource) { wl_resource_destroy(resource); }

    static void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* output = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        static const struct wl_output_interface requests { destroyResource };
        wl_resource_set_implementation(output, &requests, data, nullptr);
    }

    // A power object of an output: told the output's power at once, as both compositors do.
    static void follow(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* outputResource,
                       const wl_interface& interface, const void* requests) {
        auto& output = *static_cast<Output*>(wl_resource_get_user_data(outputResource));
        wl_resource* power = wl_resource_create(client, &interface, wl_resource_get_version(manager), id);
        output.powers.push_back(power);
        wl_resource_set_implementation(power, requests, &output, [](wl_resource* gone) {
            static_cast<Output*>(wl_resource_get_user_data(gone))->powers.remove(gone);
        });
        if (output.self->protocol_ == Protocol::kde) org_kde_kwin_dpms_send_supported(power, 1);
        output.self->tell(power, output.off);
    }

    static void bindKdeManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* manager =
            wl_resource_create(client, &org_kde_kwin_dpms_manager_interface, static_cast<int>(version), id);
        static const struct org_kde_kwin_dpms_manager_interface requests {
            [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* output) {
                static const struct org_kde_kwin_dpms_interface dpms {
                    [](wl_client* /*client*/, wl_resource* /*dpms*/, std::uint32_t /*mode*/) {}, destroyResource
                };
                follow(client, manager, id, output, org_kde_kwin_dpms_interface, &dpms);
            }
        };
        wl_resource_set_implementation(manager, &requests, data, nullptr);
    }

    static void bindWlrManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* manager =
            wl_resource_create(client, &zwlr_output_power_manager_v1_interface, static_cast<int>(version), id);
        static const struct zwlr_output_power_manager_v1_interface requests {
            [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* output) {
                static const struct zwlr_output_power_v1_interface power {
                    [](wl_client* /*client*/, wl_resource* /*power*/, std::uint32_t /*mode*/) {}, destroyResource
                };
                follow(client, manager, id, output, zwlr_output_power_v1_interface, &power);
            },
                destroyResource
        };
        wl_resource_set_implementation(manager, &requests, data, nullptr);
    }

    const Protocol protocol_;
    std::list<Output> outputs_;
    // Last, so that it goes first: its clients' resources, which name outputs, go with it.
    std::unique_ptr<wl_display, DisplayDestroy> display_{wl_display_create()};
};

// ---- The watcher's side ---------------------------------------------------------------------------

// What the outputs told: the last word of their reason, if any.
class ToldDesk final : public idle::DeskEvents {
public:
    void awayChanged(std::string_view reason, bool away) override {
        reasons.emplace_back(reason);
        last = away;
    }
    std::optional<bool> last;
    std::vector<std::string> reasons;
};

struct DisplayDisconnect {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// The compositor and one client of it in this thread, each side run in turn.
class Connection {
public:
    explicit Connection(Compositor& compositor) : compositor_{compositor} {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error{"socketpair"};
        wl_client_create(compositor_.display(), ends[0]);
        client_.reset(wl_display_connect_to_fd(ends[1]));
        registry_.reset(wl_display_get_registry(client_.get()));
        static const wl_registry_listener listener{
            [](void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
               std::uint32_t /*version*/) { static_cast<PowerOffer*>(data)->note(name, interface); },
            [](void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}};
        wl_registry_add_listener(registry_.get(), &listener, &offer_);
        roundtrip();
    }

    // The watcher's side follows the outputs' power as its source does, with what it was offered.
    std::unique_ptr<idle::wayland::ScreensPower> follow(idle::DeskEvents& desk) {
        auto power = followScreensPower(registry_.get(), offer_, desk);
        roundtrip();
        return power;
    }

    // Until the compositor has answered everything the client sent (wl_display_sync's done), the
    // two sides in turn: the client's requests to the compositor, its events back to the client.
    void roundtrip() {
        bool done = false;
        wl_callback* sync = wl_display_sync(client_.get());
        static const wl_callback_listener listener{
            [](void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(sync, &listener, &done);
        for (int turn = 0; turn < 100 && !done; ++turn) {
            ASSERT_GE(wl_display_flush(client_.get()), 0);
            wl_event_loop_dispatch(wl_display_get_event_loop(compositor_.display()), 0);
            wl_display_flush_clients(compositor_.display());
            readEvents();
        }
        wl_callback_destroy(sync);
        ASSERT_TRUE(done) << "the compositor never answered";
    }

private:
    void readEvents() {
        while (wl_display_prepare_read(client_.get()) != 0) wl_display_dispatch_pending(client_.get());
        pollfd socket{wl_display_get_fd(client_.get()), POLLIN, 0};
        if (poll(&socket, 1, 0) > 0) {
            wl_display_read_events(client_.get());
        } else {
            wl_display_cancel_read(client_.get());
        }
        wl_display_dispatch_pending(client_.get());
    }

    Compositor& compositor_;
    std::unique_ptr<wl_display, DisplayDisconnect> client_;
    std::unique_ptr<wl_registry, RegistryDestroy> registry_;
    PowerOffer offer_;
};

// ---- The cases ------------------------------------------------------------------------------------

// An output turned on or off, or (wlroots) failed; then whether the desk is dark.
struct Step {
    std::size_t output;
    enum { on, off, failed } change;
    bool dark;
};

struct PowerCase {
    const char* name;
    const char* behaviour;
    std::vector<bool> offAtStart;
    bool darkAtStart;
    std::vector<Step> steps;
};

void PrintTo(const PowerCase& power, std::ostream* out) { *out << power.behaviour; }

const PowerCase cases[] = {
    {"OneOutputOffAndOn",
     "one output turned off is a dark desk, and on again a lit one",
     {false},
     false,
     {{0, Step::off, true}, {0, Step::on, false}}},
    {"OneOfTwoOff",
     "one output of two turned off leaves the desk lit",
     {false, false},
     false,
     {{1, Step::off, false}, {0, Step::on, false}}},
    {"BothOfTwoOff",
     "both of two outputs off is a dark desk, one back on a lit one",
     {false, false},
     false,
     {{0, Step::off, false}, {1, Step::off, true}, {0, Step::on, false}}},
    {"OffAtStart",
     "outputs already off when the watcher starts are a dark desk",
     {true, true},
     true,
     {{1, Step::on, false}}},
    {"OneOfTwoOffAtStart",
     "one of two outputs already off when the watcher starts leaves it lit",
     {true, false},
     false,
     {}},
};

class OutputsPower : public testing::TestWithParam<std::tuple<Protocol, PowerCase>> {};

TEST_P(OutputsPower, TellTheDeskDarkOnlyWhenEveryOutputIsOff) {
    const auto& [protocol, power] = GetParam();
    Compositor compositor{protocol, power.offAtStart};
    Connection connection{compositor};
    ToldDesk desk;
    const auto followed = connection.follow(desk);
    ASSERT_NE(followed, nullptr) << "the outputs' power was not followed";
    ASSERT_TRUE(desk.last.has_value()) << "the outputs' power at the start was not told";
    EXPECT_EQ(*desk.last, power.darkAtStart) << "at the start";
    for (std::size_t step = 0; step < power.steps.size(); ++step) {
        const Step& change = power.steps[step];
        compositor.turn(change.output, change.change == Step::off);
        connection.roundtrip();
        EXPECT_EQ(desk.last, std::optional{change.dark}) << "after step " << step + 1;
    }
    for (const std::string& reason : desk.reasons) EXPECT_EQ(reason, "the compositor has turned the screens off");
}

INSTANTIATE_TEST_SUITE_P(KWinAndWlroots, OutputsPower,
                         testing::Combine(testing::Values(Protocol::kde, Protocol::wlr), testing::ValuesIn(cases)),
                         [](const auto& info) {
                             const std::string protocol = std::get<0>(info.param) == Protocol::kde ? "KWin" : "Wlroots";
                             return protocol + "_" + std::get<1>(info.param).name;
                         });

// wlroots says an output's power can no longer be followed: the watcher cannot know that it is
// dark, so it counts as on.
TEST(OutputsPowerFailed, AnOutputThatCanNoLongerBeFollowedCountsAsOn) {
    Compositor compositor{Protocol::wlr, {true, true}};
    Connection connection{compositor};
    ToldDesk desk;
    const auto followed = connection.follow(desk);
    ASSERT_EQ(desk.last, std::optional{true});
    compositor.fail(0);
    connection.roundtrip();
    EXPECT_EQ(desk.last, std::optional{false});
}

// No power protocol, or no output: nothing to follow, and nothing told.
TEST(OutputsPowerOffer, WithoutAProtocolOrAnOutputNothingIsFollowed) {
    ToldDesk desk;
    EXPECT_EQ(followScreensPower(nullptr, PowerOffer{.kdeDpms = 0, .wlrPower = 0, .outputs = {3}}, desk), nullptr);
    EXPECT_EQ(followScreensPower(nullptr, PowerOffer{.kdeDpms = 5, .wlrPower = 0, .outputs = {}}, desk), nullptr);
    EXPECT_FALSE(desk.last.has_value());
}

}  // namespace
