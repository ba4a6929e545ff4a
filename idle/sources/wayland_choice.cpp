// Which of a Wayland compositor's idle protocols the watcher uses: no system library here, so
// that the unit tests check the choice without a compositor.
#include "idle/sources/wayland_idle.h"

namespace idle::wayland {

std::optional<Protocol> chooseProtocol(const Offer& offer, std::string& missing) {
    if (!offer.extIdleNotifier && !offer.kdeIdle) {
        missing = "the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
        return std::nullopt;
    }
    if (!offer.seat) {
        missing = "the compositor offers no seat";
        return std::nullopt;
    }
    return offer.extIdleNotifier ? Protocol::extIdleNotify : Protocol::kdeIdle;
}

std::string_view protocolName(Protocol protocol) {
    return protocol == Protocol::extIdleNotify ? "ext-idle-notify-v1" : "org_kde_kwin_idle";
}

}  // namespace idle::wayland
