#include "idle/screensaver_service.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "idle/watcher.h"

namespace idle {
namespace {

constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
constexpr const char* interfaceName = "org.freedesktop.ScreenSaver";
// Clients call either path: the one the freedesktop draft names, and KDE's older one.
constexpr const char* objectPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr const char* limitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

struct TrackUnref {
    void operator()(sd_bus_track* track) const { sd_bus_track_unref(track); }
};

// An application's name as a line of the report shows it: its first few printable characters.
std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text.substr(0, 64)) shown += c >= ' ' && c != '\x7f' ? c : '?';
    return shown;
}

}  // namespace

// Each caller's cookies, with a track of its bus name: when the name leaves the bus (the
// player ended or crashed), its holds go with it.
class ScreenSaverService::Holders {
public:
    Holders(sd_bus* bus, Watcher& watcher, Report report) : bus_{bus}, watcher_{watcher}, report_{std::move(report)} {}

    int inhibit(sd_bus_message* call) {
        const char* application = nullptr;
        const char* reason = nullptr;
        if (const int read = sd_bus_message_read(call, "ss", &application, &reason); read < 0) return read;
        const char* const name = sd_bus_message_get_sender(call);
        if (name == nullptr) return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED, "no caller's name");
        const std::string sender = name;
        auto found = callers_.find(sender);
        if (found == callers_.end()) {
            if (callers_.size() >= ScreenSaverService::callers) {
                return sd_bus_reply_method_errorf(call, limitsExceeded, "too many callers hold the screen saver off");
            }
            found = callers_.try_emplace(sender, *this, sender).first;
            if (!found->second.track(call)) {
                callers_.erase(found);
                return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_FAILED, "cannot watch the caller on the bus");
            }
        }
        Caller& caller = found->second;
        if (caller.cookies.size() >= ScreenSaverService::holdsPerCaller) {
            return sd_bus_reply_method_errorf(call, limitsExceeded, "this caller holds %zu inhibitions already",
                                              caller.cookies.size());
        }
        const std::uint32_t cookie = nextCookie();
        caller.cookies.push_back(cookie);
        report_("idle: held by " + printable(application) + " (" + sender + ")");
        watcher_.holdTaken();
        return sd_bus_reply_method_return(call, "u", cookie);
    }

    int uninhibit(sd_bus_message* call, std::uint32_t cookie) {
        const char* const sender = sd_bus_message_get_sender(call);
        const auto found = sender != nullptr ? callers_.find(sender) : callers_.end();
        if (found != callers_.end()) {
            auto& cookies = found->second.cookies;
            if (const auto held = std::find(cookies.begin(), cookies.end(), cookie); held != cookies.end()) {
                cookies.erase(held);
                report_("idle: released by " + found->first);
                if (cookies.empty()) callers_.erase(found);
                watcher_.holdReleased();
                return sd_bus_reply_method_return(call, "");
            }
        }
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "no inhibition %u of this caller", cookie);
    }

private:
    struct Caller {
        Caller(Holders& holders, std::string name) : holders{holders}, name{std::move(name)} {}
        Caller(const Caller&) = delete;
        Caller& operator=(const Caller&) = delete;

        bool track(sd_bus_message* call) {
            sd_bus_track* created = nullptr;
            if (sd_bus_track_new(holders.bus_, &created, &Caller::left, this) < 0) return false;
            tracked.reset(created);
            return sd_bus_track_add_sender(created, call) >= 0;
        }

        static int left(sd_bus_track* /*track*/, void* data) {
            auto& caller = *static_cast<Caller*>(data);
            caller.holders.drop(caller.name);
            return 0;
        }

        Holders& holders;
        const std::string name;
        std::vector<std::uint32_t> cookies;
        std::unique_ptr<sd_bus_track, TrackUnref> tracked;
    };

    void drop(const std::string& name) {
        const auto found = callers_.find(name);
        if (found == callers_.end()) return;
        const std::size_t released = found->second.cookies.size();
        report_("idle: " + name + " left the bus");
        callers_.erase(found);
        for (std::size_t i = 0; i < released; ++i) watcher_.holdReleased();
    }

    // Never 0, which some clients take for "no inhibition", and never one still held.
    std::uint32_t nextCookie() {
        const auto held = [this](std::uint32_t cookie) {
            return std::any_of(callers_.begin(), callers_.end(), [cookie](const auto& entry) {
                const auto& cookies = entry.second.cookies;
                return std::find(cookies.begin(), cookies.end(), cookie) != cookies.end();
            });
        };
        do {
            ++lastCookie_;
        } while (lastCookie_ == 0 || held(lastCookie_));
        return lastCookie_;
    }

    sd_bus* const bus_;
    Watcher& watcher_;
    const Report report_;
    std::map<std::string, Caller> callers_;
    std::uint32_t lastCookie_ = 0;
};

namespace {

ScreenSaverService::Holders& holdersOf(void* data) { return *static_cast<ScreenSaverService::Holders*>(data); }

}  // namespace

void ScreenSaverService::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

ScreenSaverService::ScreenSaverService(sd_bus* bus, Watcher& watcher, Report report)
    : bus_{bus}, holders_{std::make_unique<Holders>(bus, watcher, std::move(report))} {}

ScreenSaverService::~ScreenSaverService() {
    if (owned_) sd_bus_release_name(bus_, serviceName);
}

std::unique_ptr<ScreenSaverService> ScreenSaverService::offer(sd_bus* bus, Watcher& watcher, Report report,
                                                              std::string& why) {
    // Inhibit(application, reason) -> cookie; UnInhibit(cookie). sd-bus answers calls of any
    // other method or signature with an error itself.
    static const sd_bus_vtable methods[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD(
            "Inhibit", "ss", "u",
            [](sd_bus_message* call, void* data, sd_bus_error*) { return holdersOf(data).inhibit(call); },
            SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD(
            "UnInhibit", "u", "",
            [](sd_bus_message* call, void* data, sd_bus_error*) {
                std::uint32_t cookie = 0;
                const int read = sd_bus_message_read(call, "u", &cookie);
                return read < 0 ? read : holdersOf(data).uninhibit(call, cookie);
            },
            SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    std::unique_ptr<ScreenSaverService> service{new ScreenSaverService{bus, watcher, std::move(report)}};
    // The methods are in place before the name is asked for: no call finds the name without them.
    for (const char* path : objectPaths) {
        sd_bus_slot* slot = nullptr;
        if (const int added =
                sd_bus_add_object_vtable(bus, &slot, path, interfaceName, methods, service->holders_.get());
            added < 0) {
            why = std::string{"cannot offer "} + serviceName + ": " + std::strerror(-added);
            return nullptr;
        }
        service->slots_.emplace_back(slot);
    }
    const int requested = sd_bus_request_name(bus, serviceName, 0);
    if (requested < 0) {
        why = requested == -EEXIST ? std::string{serviceName} + " belongs to another program"
                                   : std::string{"cannot own "} + serviceName + ": " + std::strerror(-requested);
        return nullptr;
    }
    service->owned_ = true;
    return service;
}

}  // namespace idle
