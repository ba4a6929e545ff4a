#include "idle/desk/gnome_overview.h"

#include <systemd/sd-bus.h>

#include <memory>

namespace idle {
namespace {

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

}  // namespace

void leaveGnomeOverview(sd_bus* bus) {
    if (bus == nullptr) return;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, "org.gnome.Shell", "/org/gnome/Shell",
                                       "org.freedesktop.DBus.Properties", "Set") < 0) {
        return;
    }
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    // Only a shell that runs now is asked: the bus starts none for it.
    sd_bus_message_set_auto_start(raw, 0);
    sd_bus_message_set_expect_reply(raw, 0);
    if (sd_bus_message_append(raw, "ssv", "org.gnome.Shell", "OverviewActive", "b", 0) < 0) return;
    sd_bus_send(bus, raw, nullptr);
}

}  // namespace idle
