#pragma once
// Which of a Wayland compositor's idle protocols the watcher uses, from what the compositor
// offers; kept apart from the connection so that the choice is tested without a compositor.
#include <optional>
#include <string>
#include <string_view>

namespace idle::wayland {

// The globals of a compositor that matter to the idle source.
struct Offer {
    bool seat = false;
    bool extIdleNotifier = false;  // ext_idle_notifier_v1
    bool kdeIdle = false;          // org_kde_kwin_idle
};

enum class Protocol { extIdleNotify, kdeIdle };

// ext-idle-notify-v1 where offered, else org_kde_kwin_idle; both need a seat. Without one,
// nothing, with the reason in `missing`.
std::optional<Protocol> chooseProtocol(const Offer& offer, std::string& missing);

// The protocol's name, as the watcher's messages give it.
std::string_view protocolName(Protocol protocol);

}  // namespace idle::wayland
