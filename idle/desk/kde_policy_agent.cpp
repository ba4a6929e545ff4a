#include "idle/desk/kde_policy_agent.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "idle/bus_sender.h"
#include "idle/watcher.h"

namespace idle {
namespace {

constexpr const char* name = "org.kde.Solid.PowerManagement.PolicyAgent";
constexpr const char* path = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr const char* interface = "org.kde.Solid.PowerManagement.PolicyAgent";
// The agent's policy that holds of the screen saver ask for.
constexpr std::uint32_t changeScreenSettings = 4;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

}  // namespace

struct PolicyAgentHandlers {
    static int changed(sd_bus_message* /*message*/, void* data, sd_bus_error* /*error*/) {
        static_cast<KdePolicyAgent*>(data)->ask();
        return 0;
    }

    static int answered(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        auto& agent = *static_cast<KdePolicyAgent*>(data);
        int held = 0;
        if (sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_read(reply, "b", &held) > 0) {
            agent.holding(held != 0);
        }
        return 0;
    }

    // An agent that leaves takes its holds with it; one that comes may bring some. Only the bus
    // tells that.
    static int ownerChanged(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        if (!sentByTheBus(message)) return 0;
        auto& agent = *static_cast<KdePolicyAgent*>(data);
        const char* owned = nullptr;
        const char* before = nullptr;
        const char* now = nullptr;
        if (sd_bus_message_read(message, "sss", &owned, &before, &now) <= 0) return 0;
        if (now == nullptr || *now == '\0') {
            agent.holding(false);
        } else {
            agent.ask();
        }
        return 0;
    }
};

void KdePolicyAgent::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

std::unique_ptr<KdePolicyAgent> KdePolicyAgent::follow(sd_bus* bus, Watcher& watcher, Report report) {
    std::unique_ptr<KdePolicyAgent> agent{new KdePolicyAgent{bus, watcher, std::move(report)}};
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal_async(bus, &slot, name, path, interface, "InhibitionsChanged",
                                  &PolicyAgentHandlers::changed, nullptr, agent.get()) >= 0) {
        agent->changedMatch_.reset(slot);
    }
    slot = nullptr;
    const std::string rule =
        std::string{"type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"} + name + "'";
    if (sd_bus_add_match_async(bus, &slot, rule.c_str(), &PolicyAgentHandlers::ownerChanged, nullptr, agent.get()) >=
        0) {
        agent->ownerMatch_.reset(slot);
    }
    agent->ask();
    return agent;
}

KdePolicyAgent::~KdePolicyAgent() = default;

// Asked anew at each change: the signal lists what changed, the question tells what holds.
void KdePolicyAgent::ask() {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus_, &raw, name, path, interface, "HasInhibition") < 0) return;
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    sd_bus_message_set_auto_start(raw, 0);
    sd_bus_slot* slot = nullptr;
    if (sd_bus_message_append(raw, "u", changeScreenSettings) >= 0 &&
        sd_bus_call_async(bus_, &slot, raw, &PolicyAgentHandlers::answered, this, 0) >= 0) {
        question_.reset(slot);
    }
}

void KdePolicyAgent::holding(bool held) {
    if (held == held_) return;
    held_ = held;
    report_(held ? "idle: held by KDE's power management" : "idle: KDE's power management no longer holds");
    if (held) {
        watcher_.holdTaken();
    } else {
        watcher_.holdReleased();
    }
}

}  // namespace idle
