#include "idle/desk/bus_away.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "idle/bus_sender.h"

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

// The value in the variant the message stands at, as a flag: a flag itself (ActiveChanged's,
// LockedHint, Active), or whether a power-save mode has the screens off.
std::optional<bool> readFlag(sd_bus_message* message) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr) return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) <= 0) return std::nullopt;
    std::optional<bool> value;
    if (std::strcmp(contents, "b") == 0) {
        int flag = 0;
        if (sd_bus_message_read(message, "b", &flag) > 0) value = flag != 0;
    } else if (std::strcmp(contents, "i") == 0) {
        std::int32_t mode = 0;
        if (sd_bus_message_read(message, "i", &mode) > 0) value = screensOff(mode);
    }
    sd_bus_message_exit_container(message);
    return value;
}

// PropertiesChanged(interface, {name: value}, invalidated): the value of `property`, if it is
// among the changed ones.
std::optional<bool> changedValue(sd_bus_message* message, const char* property) {
    if (sd_bus_message_skip(message, "s") < 0) return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return std::nullopt;
    std::optional<bool> value;
    while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) <= 0) return std::nullopt;
        if (std::strcmp(name, property) == 0) {
            value = readFlag(message);
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return std::nullopt;
        }
        sd_bus_message_exit_container(message);
    }
    return value;
}

// The bus itself, which alone sends NameOwnerChanged (see bus_sender.h).
constexpr const char* busName = "org.freedesktop.DBus";

}  // namespace

struct BusAwayHandlers {
    static void tell(const BusAway::Teller& teller, std::optional<bool> value) {
        if (value) teller.self->desk_.awayChanged(teller.reason, *value != teller.saysPresence);
    }
    // sd-bus matches a well-known sender only as far as the bus does, and the bus delivers a
    // signal sent to this connection alone whatever the rules: the sender is checked here.
    static bool fromOwner(sd_bus_message* message, const BusAway::Teller& teller) {
        return sd_bus_message_is_method_error(message, nullptr) == 0 && sentBy(message, teller.owner);
    }
    static int active(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        const auto& teller = *static_cast<BusAway::Teller*>(data);
        int flag = 0;
        if (fromOwner(message, teller) && sd_bus_message_read(message, "b", &flag) > 0) tell(teller, flag != 0);
        return 0;
    }
    static int changed(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        const auto& teller = *static_cast<BusAway::Teller*>(data);
        if (fromOwner(message, teller)) tell(teller, changedValue(message, teller.property));
        return 0;
    }
    static int value(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        const auto& teller = *static_cast<BusAway::Teller*>(data);
        if (fromOwner(reply, teller)) tell(teller, readFlag(reply));
        return 0;
    }
    // GetNameOwner's answer; an error when nobody owns the name.
    static int owner(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        auto& teller = *static_cast<BusAway::Teller*>(data);
        const char* unique = nullptr;
        if (sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_read(reply, "s", &unique) > 0) {
            teller.self->ownerChanged(teller, unique);
        }
        return 0;
    }
    // NameOwnerChanged(name, old owner, new owner), from the bus.
    static int ownerChanged(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
        auto& teller = *static_cast<BusAway::Teller*>(data);
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (sentByTheBus(message) && sd_bus_message_read(message, "sss", &name, &before, &after) > 0 &&
            std::strcmp(name, teller.name) == 0) {
            teller.self->ownerChanged(teller, after);
        }
        return 0;
    }
};

void BusAway::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

BusAway::~BusAway() = default;

void BusAway::withdraw() {
    slots_.clear();
    for (Teller& teller : tellers_) {
        teller.question.reset();
        desk_.awayChanged(teller.reason, false);
    }
}

std::unique_ptr<BusAway> BusAway::onSessionBus(sd_bus* bus, DeskEvents& desk) {
    std::unique_ptr<BusAway> away{new BusAway{bus, desk}};
    away->followActive("GNOME's screen shield is up", "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                       "org.gnome.ScreenSaver");
    away->followActive("the desktop's screen saver is active", "org.freedesktop.ScreenSaver",
                       "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
    // Each says true while it blanks or locks the screens, and false once the user is back.
    away->followActive("Cinnamon's screen saver is active", "org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver",
                       "org.cinnamon.ScreenSaver");
    away->followActive("MATE's screen saver is active", "org.mate.ScreenSaver", "/org/mate/ScreenSaver",
                       "org.mate.ScreenSaver");
    away->followActive("Xfce's screen saver is active", "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver",
                       "org.xfce.ScreenSaver");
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
    away->sessionPath_ = path;
    away->followProperty("logind says the session is locked", "org.freedesktop.login1", away->sessionPath_.c_str(),
                         "org.freedesktop.login1.Session", "LockedHint");
    // A switch to another user, another VT or the display manager's greeter (light-locker's lock,
    // which sets no LockedHint) leaves this session's screens to another one.
    away->followProperty("the session is not in the foreground", "org.freedesktop.login1", away->sessionPath_.c_str(),
                         "org.freedesktop.login1.Session", "Active", true);
    return away;
}

void BusAway::keep(sd_bus_slot* slot) {
    if (slot != nullptr) slots_.emplace_back(slot);
}

// The bus filters what goes to all on the name's owner; what comes to this connection alone is
// checked against the owner in the handlers.
void BusAway::followActive(const char* reason, const char* name, const char* path, const char* interface) {
    Teller& teller = tellers_.emplace_back(Teller{this, reason, name, path, interface, nullptr, false, {}, {}});
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal_async(bus_, &slot, name, nullptr, interface, "ActiveChanged", &BusAwayHandlers::active,
                                  nullptr, &teller) >= 0) {
        keep(slot);
    }
    followOwner(teller);
}

void BusAway::followProperty(const char* reason, const char* name, const char* path, const char* interface,
                             const char* property, bool saysPresence) {
    Teller& teller = tellers_.emplace_back(Teller{this, reason, name, path, interface, property, saysPresence, {}, {}});
    const std::string rule = std::string{"type='signal',sender='"} + name + "',path='" + path + "',interface='" +
                             propertiesInterface + "',member='PropertiesChanged',arg0='" + interface + "'";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match_async(bus_, &slot, rule.c_str(), &BusAwayHandlers::changed, nullptr, &teller) >= 0) keep(slot);
    followOwner(teller);
}

// The match first, then the question: the bus answers in order, so no change of owner falls
// between the two.
void BusAway::followOwner(Teller& teller) {
    const std::string rule = std::string{"type='signal',sender='"} + busName + "',path='/org/freedesktop/DBus'," +
                             "interface='" + busName + "',member='NameOwnerChanged',arg0='" + teller.name + "'";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match_async(bus_, &slot, rule.c_str(), &BusAwayHandlers::ownerChanged, nullptr, &teller) >= 0) {
        keep(slot);
    }
    slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, busName, "/org/freedesktop/DBus", busName, "GetNameOwner",
                                 &BusAwayHandlers::owner, &teller, "s", teller.name) >= 0) {
        keep(slot);
    }
}

void BusAway::ownerChanged(Teller& teller, const char* owner) {
    std::string now = owner != nullptr ? owner : "";
    // The name this watcher offers itself (org.freedesktop.ScreenSaver) tells nothing of a lock.
    const char* self = nullptr;
    if (sd_bus_get_unique_name(bus_, &self) >= 0 && self != nullptr && now == self) now.clear();
    if (now == teller.owner) return;
    // What the old owner said ends with it: a locker that has gone no longer locks.
    if (!teller.owner.empty()) desk_.awayChanged(teller.reason, false);
    teller.owner = std::move(now);
    if (!teller.owner.empty()) askValue(teller);
}

void BusAway::askValue(Teller& teller) {
    sd_bus_message* raw = nullptr;
    const bool active = teller.property == nullptr;
    if (sd_bus_message_new_method_call(bus_, &raw, teller.owner.c_str(), teller.path,
                                       active ? teller.interface : propertiesInterface,
                                       active ? "GetActive" : "Get") < 0)
        return;
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    if (!active && sd_bus_message_append(raw, "ss", teller.interface, teller.property) < 0) return;
    sd_bus_slot* slot = nullptr;
    const auto answered = active ? &BusAwayHandlers::active : &BusAwayHandlers::value;
    if (sd_bus_call_async(bus_, &slot, raw, answered, &teller, 0) >= 0) teller.question.reset(slot);
}

}  // namespace idle
