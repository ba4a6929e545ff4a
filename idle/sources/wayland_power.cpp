#include "idle/sources/wayland_power.h"

#include <algorithm>
#include <list>

#include "idle/sources/wayland_handles.h"
#include "kde-dpms-client-protocol.h"
#include "wlr-output-power-client-protocol.h"

namespace idle::wayland {
namespace {

using OutputHandle = Owned<wl_output, wl_output_destroy>;
using KdeDpms = Owned<org_kde_kwin_dpms, org_kde_kwin_dpms_release>;
using WlrPower = Owned<zwlr_output_power_v1, zwlr_output_power_v1_destroy>;
using KdeManager = Owned<org_kde_kwin_dpms_manager, org_kde_kwin_dpms_manager_destroy>;
using WlrManager = Owned<zwlr_output_power_manager_v1, zwlr_output_power_manager_v1_destroy>;

constexpr std::string_view reason = "the compositor has turned the screens off";

class Outputs final : public ScreensPower {
public:
    Outputs(wl_registry* registry, const PowerOffer& offer, DeskEvents& desk) : desk_{desk} {
        if (offer.kdeDpms != 0) {
            kde_.reset(static_cast<org_kde_kwin_dpms_manager*>(
                wl_registry_bind(registry, offer.kdeDpms, &org_kde_kwin_dpms_manager_interface, 1)));
        } else {
            wlr_.reset(static_cast<zwlr_output_power_manager_v1*>(
                wl_registry_bind(registry, offer.wlrPower, &zwlr_output_power_manager_v1_interface, 1)));
        }
        for (const std::uint32_t name : offer.outputs) follow(registry, name);
    }

    void changed() {
        const bool allOff = std::ranges::all_of(outputs_, [](const Output& output) { return output.off; });
        desk_.awayChanged(reason, allOff);
    }

private:
    struct Output {
        Outputs* self;
        OutputHandle output;
        KdeDpms kde;
        WlrPower wlr;
        bool off = false;

        static void kdeSupported(void* /*data*/, org_kde_kwin_dpms* /*dpms*/, std::uint32_t /*supported*/) {}
        static void kdeMode(void* data, org_kde_kwin_dpms* /*dpms*/, std::uint32_t mode) {
            static_cast<Output*>(data)->off = mode != ORG_KDE_KWIN_DPMS_MODE_ON;
        }
        // KWin sends its news in groups, each ended by done.
        static void kdeDone(void* data, org_kde_kwin_dpms* /*dpms*/) { static_cast<Output*>(data)->self->changed(); }
        static constexpr org_kde_kwin_dpms_listener kdeListener{kdeSupported, kdeMode, kdeDone};

        static void wlrMode(void* data, zwlr_output_power_v1* /*power*/, std::uint32_t mode) {
            auto& output = *static_cast<Output*>(data);
            output.off = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
            output.self->changed();
        }
        // The output is gone, or another client controls it: it tells nothing any more.
        static void wlrFailed(void* data, zwlr_output_power_v1* /*power*/) {
            auto& output = *static_cast<Output*>(data);
            output.wlr.reset();
            output.off = false;
            output.self->changed();
        }
        static constexpr zwlr_output_power_v1_listener wlrListener{wlrMode, wlrFailed};
    };

    void follow(wl_registry* registry, std::uint32_t name) {
        Output& output = outputs_.emplace_back(Output{this, nullptr, nullptr, nullptr});
        output.output.reset(static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
        if (kde_) {
            output.kde.reset(org_kde_kwin_dpms_manager_get(kde_.get(), output.output.get()));
            org_kde_kwin_dpms_add_listener(output.kde.get(), &Output::kdeListener, &output);
        } else {
            output.wlr.reset(zwlr_output_power_manager_v1_get_output_power(wlr_.get(), output.output.get()));
            zwlr_output_power_v1_add_listener(output.wlr.get(), &Output::wlrListener, &output);
        }
    }

    DeskEvents& desk_;
    KdeManager kde_;
    WlrManager wlr_;
    std::list<Output> outputs_;  // last, so that they go before their managers
};

}  // namespace

std::unique_ptr<ScreensPower> followScreensPower(wl_registry* registry, const PowerOffer& offer, DeskEvents& desk) {
    if ((offer.kdeDpms == 0 && offer.wlrPower == 0) || offer.outputs.empty()) return nullptr;
    return std::make_unique<Outputs>(registry, offer, desk);
}

void PowerOffer::note(std::uint32_t name, std::string_view interface) {
    if (interface == wl_output_interface.name) outputs.push_back(name);
    if (interface == org_kde_kwin_dpms_manager_interface.name) kdeDpms = name;
    if (interface == zwlr_output_power_manager_v1_interface.name) wlrPower = name;
}

}  // namespace idle::wayland
