// Whether a Wayland compositor's outputs are on: KWin's org_kde_kwin_dpms, else wlroots'
// zwlr_output_power_v1, for each output announced at start. The desk is dark once every output
// is off; a compositor that offers neither never says so.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "idle/idle_source.h"

namespace idle::wayland {

// The globals it needs, as the registry announces them.
struct PowerOffer {
    std::uint32_t kdeDpms = 0;
    std::uint32_t wlrPower = 0;
    std::vector<std::uint32_t> outputs;

    void note(std::uint32_t name, std::string_view interface);
};

// Follows the outputs while it lives.
class ScreensPower {
public:
    virtual ~ScreensPower() = default;
};

// nullptr where the compositor offers no output power protocol or no output.
std::unique_ptr<ScreensPower> followScreensPower(wl_registry* registry, const PowerOffer& offer, DeskEvents& desk);

}  // namespace idle::wayland
