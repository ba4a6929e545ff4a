#include "idle/desk/bus_away.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace idle {
namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// The one call that waits, at start, for logind's answer: a running logind answers at once, and
// the bus at once for a name that nobody owns.
constexpr std::uint64_t sessionLookupUs = 2'000'000;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// Mutter's power-save mode: 0 on, 1 standby, 2 suspend, 3 off; -1 while it does not know.
bool screensOff(std::int32_t mode) { return mode > 0; }

// The value in the variant the message stands at: a flag (ActiveChanged's, LockedHint) or a
// power-save mode.
std::optional<bool> readAway(sd_bus_message* message) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr) return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) <= 0) return std::nullopt;
    std::optional<bool> away;
    if (std::strcmp(contents, "b") == 0) {
        int flag = 0;
        if (sd_bus_message_read(message, "b", &flag) > 0) away = flag != 0;
    } else if (std::strcmp(contents, "i") == 0) {
        std::int32_t mode = 0;
        if (sd_bus_message_read(message, "i", &mode) > 0) away = screensOff(mode);
    }
    sd_bus_message_exit_container(message);
    return away;
}

// PropertiesChanged(interface, {name: value}, invalidated): the value of `property`, if it is
// among the changed ones.
std::optional<bool> changedValue(sd_bus_message* message, const char* property) {
    if (sd_bus_message_skip(message, "s") < 0) return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return std::nullopt;
    std::optional<bool> away;
    while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) <= 0) return std::nullopt;
        if (std::strcmp(name, property) == 0) {
            away = readAway(message);
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return std::nullopt;
        }
        sd_bus_message_exit_container(message);
    }
    return away;
}

}  // namespace

struct BusAwayHandlers {
    static void tell(const BusAway::Teller& teller, std::optional<bool> away) {
        if (away) teller.self->desk_.awayChanged(teller.reason, *away);
    }
    // The watcher's own screen-saver service sends ActiveChanged for its own show and answers
    // GetActive with it: that is no word of the desktop's lock.
    static bool fromItself(const BusAway::Teller& teller, sd_bus_message* message) {
        const char* self = nullptr;
        const char* sender = sd_bus_message_get_sender(message);
        return sender != nullptr && sd_bus_get_unique_name(teller.self->bus_, &self) >= 0 &&
               std::strcmp(sender, self) == 0;
    }
    static int active(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        const auto& teller = *static_cast<BusAway::Teller*>(data);
        int flag = 0;
        if (sd_bus_message_is_method_error(message, nullptr) == 0 && !fromItself(teller, message) &&
            sd_bus_message_read(message, "b", &flag) > 0) {
            tell(teller, flag != 0);
        }
        return 0;
    }
    static int changed(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        const auto& teller = *static_cast<BusAway::Teller*>(data);
        tell(teller, changedValue(message, teller.property));
        return 0;
    }
    static int value(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        if (sd_bus_message_is_method_error(reply, nullptr) == 0)
            tell(*static_cast<BusAway::Teller*>(data), readAway(reply));
        return 0;
    }
};

void BusAway::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

BusAway::~BusAway() = default;

void BusAway::withdraw() {
    slots_.clear();
    for (const Teller& teller : tellers_) desk_.awayChanged(teller.reason, false);
}

std::unique_ptr<BusAway> BusAway::onSessionBus(sd_bus* bus, DeskEvents& desk) {
    std::unique_ptr<BusAway> away{new BusAway{bus, desk}};
    away->followActive("GNOME's screen shield is up", "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                       "org.gnome.ScreenSaver");
    away->followActive("the desktop's screen saver is active", "org.freedesktop.ScreenSaver",
                       "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
    away->followProperty("Mutter has turned the screens off", "org.gnome.Mutter.DisplayConfig",
                         "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "PowerSaveMode");
    return away;
}

std::unique_ptr<BusAway> BusAway::onSystemBus(sd_bus* bus, DeskEvents& desk) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "GetSession") < 0) {
        return nullptr;
    }
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    sd_bus_message_set_auto_start(raw, 0);
    // "auto": the session this process belongs to, else the user's graphical one.
    if (sd_bus_message_append(raw, "s", "auto") < 0) return nullptr;
    sd_bus_message* answer = nullptr;
    if (sd_bus_call(bus, raw, sessionLookupUs, nullptr, &answer) < 0) return nullptr;
    const std::unique_ptr<sd_bus_message, MessageUnref> reply{answer};
    const char* path = nullptr;
    if (sd_bus_message_read(answer, "o", &path) <= 0) return nullptr;
    std::unique_ptr<BusAway> away{new BusAway{bus, desk}};
    away->followProperty("logind says the session is locked", "org.freedesktop.login1", path,
                         "org.freedesktop.login1.Session", "LockedHint");
    return away;
}

void BusAway::keep(sd_bus_slot* slot) {
    if (slot != nullptr) slots_.emplace_back(slot);
}

// Signals are matched on the name's owner only: nobody else on the bus can speak for it.
void BusAway::followActive(const char* reason, const char* name, const char* path, const char* interface) {
    Teller& teller = tellers_.emplace_back(Teller{this, reason, nullptr});
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal_async(bus_, &slot, name, nullptr, interface, "ActiveChanged", &BusAwayHandlers::active,
                                  nullptr, &teller) >= 0) {
        keep(slot);
    }
    slot = nullptr;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus_, &raw, name, path, interface, "GetActive") < 0) return;
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    sd_bus_message_set_auto_start(raw, 0);
    if (sd_bus_call_async(bus_, &slot, raw, &BusAwayHandlers::active, &teller, 0) >= 0) keep(slot);
}

void BusAway::followProperty(const char* reason, const char* name, const char* path, const char* interface,
                             const char* property) {
    Teller& teller = tellers_.emplace_back(Teller{this, reason, property});
    const std::string rule = std::string{"type='signal',sender='"} + name + "',path='" + path + "',interface='" +
                             propertiesInterface + "',member='PropertiesChanged',arg0='" + interface + "'";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match_async(bus_, &slot, rule.c_str(), &BusAwayHandlers::changed, nullptr, &teller) >= 0) keep(slot);
    slot = nullptr;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus_, &raw, name, path, propertiesInterface, "Get") < 0) return;
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    sd_bus_message_set_auto_start(raw, 0);
    if (sd_bus_message_append(raw, "ss", interface, property) < 0) return;
    if (sd_bus_call_async(bus_, &slot, raw, &BusAwayHandlers::value, &teller, 0) >= 0) keep(slot);
}

}  // namespace idle
