// Who sent a message on a bus. The bus writes every message's sender itself, so a client can
// speak only under its own unique name; but sd-bus matches a signal's sender against a
// well-known name on trust, since only the bus knows who owns it: any client may send a signal
// to this connection alone and have it pass such a match. Whoever acts on a signal therefore
// checks its sender against the name's owner, or against the bus itself.
#pragma once

#include <systemd/sd-bus.h>

#include <string_view>

namespace idle {

// The sender of `message` is `unique` (a unique name, ":1.42").
[[nodiscard]] inline bool sentBy(sd_bus_message* message, std::string_view unique) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender != nullptr && !unique.empty() && sender == unique;
}

// The bus itself sent it: NameOwnerChanged and the like.
[[nodiscard]] inline bool sentByTheBus(sd_bus_message* message) { return sentBy(message, "org.freedesktop.DBus"); }

}  // namespace idle
