#include "idle/delay_control.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "idle/options.h"
#include "idle/watcher.h"

namespace idle {
namespace {

constexpr const char* name = "org.lumitrox.Idle";
constexpr const char* path = "/org/lumitrox/Idle";
constexpr const char* interface = "org.lumitrox.Idle";
// Both calls are answered at once by a running watcher; the limit is for a machine under load.
constexpr std::uint64_t callLimitUs = 10'000'000;

Watcher& watcherOf(void* data) { return *static_cast<Watcher*>(data); }

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct CredsUnref {
    void operator()(sd_bus_creds* creds) const { sd_bus_creds_unref(creds); }
};

// Only this user's programs change the delay; the session bus admits no other user, and this
// holds even on a bus that would.
bool fromThisUser(sd_bus_message* call) {
    sd_bus_creds* raw = nullptr;
    if (sd_bus_query_sender_creds(call, SD_BUS_CREDS_EUID, &raw) < 0) return false;
    const std::unique_ptr<sd_bus_creds, CredsUnref> creds{raw};
    uid_t user = 0;
    return sd_bus_creds_get_euid(raw, &user) >= 0 && user == geteuid();
}

int getDelay(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
             sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "t", static_cast<std::uint64_t>(watcherOf(data).delay().count()));
}

int setDelay(sd_bus_message* call, void* data, sd_bus_error* /*error*/) {
    if (!fromThisUser(call)) {
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED, "only this user changes the delay");
    }
    std::uint64_t milliseconds = 0;
    if (const int read = sd_bus_message_read(call, "t", &milliseconds); read < 0) return read;
    if (milliseconds == 0 || milliseconds > static_cast<std::uint64_t>(longestDelay.count())) {
        return sd_bus_reply_method_errorf(
            call, SD_BUS_ERROR_INVALID_ARGS, "a delay is 1 to %lld milliseconds (a week), not %llu",
            static_cast<long long>(longestDelay.count()), static_cast<unsigned long long>(milliseconds));
    }
    watcherOf(data).changeDelay(std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)});
    return sd_bus_reply_method_return(call, "");
}

// A connection of its own to this session's bus, when the name's owner there is the process `pid`.
std::unique_ptr<sd_bus, BusUnref> busOfWatcher(pid_t pid) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return nullptr;
    std::unique_ptr<sd_bus, BusUnref> bus{raw};
    sd_bus_creds* credsRaw = nullptr;
    if (sd_bus_get_name_creds(raw, name, SD_BUS_CREDS_PID, &credsRaw) < 0) return nullptr;
    const std::unique_ptr<sd_bus_creds, CredsUnref> creds{credsRaw};
    pid_t owner = -1;
    if (sd_bus_creds_get_pid(credsRaw, &owner) < 0 || owner != pid) return nullptr;
    return bus;
}

std::unique_ptr<sd_bus_message, MessageUnref> callWatcher(sd_bus* bus, const char* member, const char* interfaceName,
                                                          auto append) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, name, path, interfaceName, member) < 0) return nullptr;
    const std::unique_ptr<sd_bus_message, MessageUnref> call{raw};
    sd_bus_message_set_auto_start(raw, 0);
    if (append(raw) < 0) return nullptr;
    sd_bus_message* answer = nullptr;
    if (sd_bus_call(bus, raw, callLimitUs, nullptr, &answer) < 0) return nullptr;
    return std::unique_ptr<sd_bus_message, MessageUnref>{answer};
}

}  // namespace

std::unique_ptr<DelayControl> DelayControl::offer(sd_bus* bus, Watcher& watcher, std::string& why) {
    static const sd_bus_vtable members[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Delay", "t", getDelay, 0, 0),
        SD_BUS_METHOD("SetDelay", "t", "", setDelay, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    sd_bus_slot* slot = nullptr;
    if (const int added = sd_bus_add_object_vtable(bus, &slot, path, interface, members, &watcher); added < 0) {
        why = std::string{"cannot offer "} + name + ": " + std::strerror(-added);
        return nullptr;
    }
    if (const int requested = sd_bus_request_name(bus, name, 0); requested < 0) {
        sd_bus_slot_unref(slot);
        why = requested == -EEXIST ? std::string{name} + " belongs to the watcher of another display"
                                   : std::string{"cannot own "} + name + ": " + std::strerror(-requested);
        return nullptr;
    }
    return std::unique_ptr<DelayControl>{new DelayControl{bus, slot}};
}

DelayControl::~DelayControl() {
    sd_bus_release_name(bus_, name);
    sd_bus_slot_unref(slot_);
}

std::optional<std::chrono::milliseconds> askDelay(pid_t pid) {
    const auto bus = busOfWatcher(pid);
    if (!bus) return std::nullopt;
    const auto reply = callWatcher(bus.get(), "Get", "org.freedesktop.DBus.Properties", [](sd_bus_message* call) {
        return sd_bus_message_append(call, "ss", interface, "Delay");
    });
    std::uint64_t milliseconds = 0;
    if (!reply || sd_bus_message_read(reply.get(), "v", "t", &milliseconds) <= 0) return std::nullopt;
    return std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)};
}

bool changeDelay(pid_t pid, std::chrono::milliseconds after) {
    const auto bus = busOfWatcher(pid);
    return bus && callWatcher(bus.get(), "SetDelay", interface, [after](sd_bus_message* call) {
                      return sd_bus_message_append(call, "t", static_cast<std::uint64_t>(after.count()));
                  }) != nullptr;
}

}  // namespace idle
