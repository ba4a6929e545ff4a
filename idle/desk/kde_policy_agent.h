// KDE's power management policy agent (PowerDevil): KDE Plasma's screen locker passes every
// org.freedesktop.ScreenSaver hold on to it, and KWin's idle notification knows nothing of them.
// Followed where it runs, as one more hold on the watcher while it says that screen settings may
// not change.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

struct sd_bus;
struct sd_bus_slot;

namespace idle {

class Watcher;

class KdePolicyAgent {
public:
    using Report = std::function<void(std::string_view line)>;

    // Follows the agent on `bus`, now and whenever it comes or goes; tells `report` when its hold
    // begins and ends.
    static std::unique_ptr<KdePolicyAgent> follow(sd_bus* bus, Watcher& watcher, Report report);
    ~KdePolicyAgent();
    KdePolicyAgent(const KdePolicyAgent&) = delete;
    KdePolicyAgent& operator=(const KdePolicyAgent&) = delete;

private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

    KdePolicyAgent(sd_bus* bus, Watcher& watcher, Report report)
        : bus_{bus}, watcher_{watcher}, report_{std::move(report)} {}
    void ask();
    void holding(bool held);

    // sd-bus's handlers, which reach into the above.
    friend struct PolicyAgentHandlers;

    sd_bus* const bus_;
    Watcher& watcher_;
    const Report report_;
    Slot changedMatch_;
    Slot ownerMatch_;
    Slot question_;
    bool held_ = false;
};

}  // namespace idle
