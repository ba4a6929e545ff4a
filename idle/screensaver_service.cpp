#include "idle/screensaver_service.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
constexpr const char* notSupported = "org.freedesktop.DBus.Error.NotSupported";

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
// player ended or crashed), its holds go with it. And what the rest of the interface answers.
class ScreenSaverService::Holders {
public:
    Holders(sd_bus* bus, Watcher& watcher, IdleTime idleTime, Report report)
        : bus_{bus}, watcher_{watcher}, idleTime_{std::move(idleTime)}, report_{std::move(report)} {}

    [[nodiscard]] sd_bus* bus() const { return bus_; }

    int inhibit(sd_bus_message* call) {
        if (!owned_) return refuse(call);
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
        // A portal passes on a sandboxed program's hold without a name: the caller's bus name then.
        report_("idle: held by " + (*application != '\0' ? printable(application) : sender) + " (" + sender + ")");
        watcher_.holdTaken();
        return sd_bus_reply_method_return(call, "u", cookie);
    }

    // A hold counted before the name went to another program is still released here.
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

    int getActive(sd_bus_message* call) {
        if (!owned_) return refuse(call);
        return sd_bus_reply_method_return(call, "b", static_cast<int>(watcher_.showRunning()));
    }

    int getActiveTime(sd_bus_message* call) {
        if (!owned_) return refuse(call);
        const auto played = shownSince_ ? Clock::now() - *shownSince_ : Clock::duration{};
        return sd_bus_reply_method_return(call, "u", seconds(played));
    }

    int getSessionIdleTime(sd_bus_message* call) {
        if (!owned_) return refuse(call);
        const std::optional<std::chrono::milliseconds> idle = idleTime_();
        if (!idle)
            return sd_bus_reply_method_errorf(call, notSupported, "this desktop does not tell the time without input");
        return sd_bus_reply_method_return(call, "u", seconds(*idle));
    }

    int simulateUserActivity(sd_bus_message* call) {
        if (!owned_) return refuse(call);
        watcher_.userActivity();
        return sd_bus_reply_method_return(call, "");
    }

    int setActive(sd_bus_message* call) {
        if (!owned_) return refuse(call);
        int on = 0;
        if (const int read = sd_bus_message_read(call, "b", &on); read < 0) return read;
        if (on != 0) {
            watcher_.activate();
        } else {
            watcher_.deactivate();
        }
        return sd_bus_reply_method_return(call, "b", static_cast<int>(watcher_.showRunning()));
    }

    static int lock(sd_bus_message* call) {
        return sd_bus_reply_method_errorf(call, notSupported,
                                          "lumitrox-idle locks nothing: the desktop's own locker locks the screen");
    }

    void showChanged(bool running) {
        shownSince_ = running ? std::optional{Clock::now()} : std::nullopt;
        if (!owned_) return;
        for (const char* path : objectPaths) {
            sd_bus_emit_signal(bus_, path, interfaceName, "ActiveChanged", "b", static_cast<int>(running));
        }
    }

    void serve() { owned_ = true; }

    // The bus's word on the name: a desktop's screen saver took it, or it came back to us.
    void ownerChanged(bool owned) {
        if (owned == owned_) return;
        owned_ = owned;
        report_(owned ? std::string{"idle: counting the holds of "} + serviceName + " again"
                      : std::string{"idle: "} + serviceName + " went to another program: the " +
                            std::to_string(watcher_.holds()) + " holds counted stay until their holders leave");
    }

private:
    using Clock = std::chrono::steady_clock;

    // The whole seconds of a time, as the interface counts them.
    static std::uint32_t seconds(Clock::duration time) {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(time).count());
    }

    // While another program owns the name, calls that still reach this one are not answered as
    // its: the caller asked the desktop's screen saver, not the watcher.
    static int refuse(sd_bus_message* call) {
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_SERVICE_UNKNOWN, "%s belongs to another program now",
                                          serviceName);
    }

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
    const IdleTime idleTime_;
    const Report report_;
    std::map<std::string, Caller> callers_;
    std::uint32_t lastCookie_ = 0;
    bool owned_ = false;
    std::optional<Clock::time_point> shownSince_;
};

namespace {

ScreenSaverService::Holders& holdersOf(void* data) { return *static_cast<ScreenSaverService::Holders*>(data); }

// The method's handler: the call and the holders it is made of.
template <int (ScreenSaverService::Holders::*answer)(sd_bus_message*)>
int handle(sd_bus_message* call, void* data, sd_bus_error* /*error*/) {
    return (holdersOf(data).*answer)(call);
}

// NameAcquired(name) and NameLost(name), which the bus sends this connection alone.
template <bool owned>
int nameNews(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) > 0 && std::strcmp(name, serviceName) == 0) {
        holdersOf(data).ownerChanged(owned);
    }
    return 0;
}

}  // namespace

void ScreenSaverService::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

ScreenSaverService::ScreenSaverService(std::unique_ptr<Holders> holders) : holders_{std::move(holders)} {}

ScreenSaverService::~ScreenSaverService() {
    // Owned, or waiting in the name's queue to have it back: either way no longer.
    sd_bus_release_name(holders_->bus(), serviceName);
}

void ScreenSaverService::showChanged(bool running) { holders_->showChanged(running); }

std::unique_ptr<ScreenSaverService> ScreenSaverService::offer(sd_bus* bus, Watcher& watcher, IdleTime idleTime,
                                                              Report report, std::string& why) {
    // sd-bus answers calls of any other method or signature with an error itself.
    static const sd_bus_vtable methods[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", handle<&Holders::inhibit>, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD(
            "UnInhibit", "u", "",
            [](sd_bus_message* call, void* data, sd_bus_error*) {
                std::uint32_t cookie = 0;
                const int read = sd_bus_message_read(call, "u", &cookie);
                return read < 0 ? read : holdersOf(data).uninhibit(call, cookie);
            },
            SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetActive", "", "b", handle<&Holders::getActive>, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetActiveTime", "", "u", handle<&Holders::getActiveTime>, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetSessionIdleTime", "", "u", handle<&Holders::getSessionIdleTime>, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SimulateUserActivity", "", "", handle<&Holders::simulateUserActivity>,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SetActive", "b", "b", handle<&Holders::setActive>, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD(
            "Lock", "", "", [](sd_bus_message* call, void*, sd_bus_error*) { return Holders::lock(call); },
            SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActiveChanged", "b", 0),
        SD_BUS_VTABLE_END,
    };
    std::unique_ptr<ScreenSaverService> service{
        new ScreenSaverService{std::make_unique<Holders>(bus, watcher, std::move(idleTime), std::move(report))}};
    Holders* const holders = service->holders_.get();
    // The methods are in place before the name is asked for: no call finds the name without them.
    for (const char* path : objectPaths) {
        sd_bus_slot* slot = nullptr;
        if (const int added = sd_bus_add_object_vtable(bus, &slot, path, interfaceName, methods, holders); added < 0) {
            why = std::string{"cannot offer "} + serviceName + ": " + std::strerror(-added);
            return nullptr;
        }
        service->slots_.emplace_back(slot);
    }
    for (const auto& [member, handler] : {std::pair{"NameAcquired", &nameNews<true>}, {"NameLost", &nameNews<false>}}) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                member, handler, holders) >= 0) {
            service->slots_.emplace_back(slot);
        }
    }
    // A desktop's screen saver that asks for the name with replacement gets it; this one then
    // waits in the name's queue and serves again once the other lets it go. Queued at once means
    // the desktop's own owns it already: that one is left alone.
    const int requested = sd_bus_request_name(bus, serviceName, SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_QUEUE);
    if (requested <= 0) {
        why = requested == 0 ? std::string{serviceName} + " belongs to another program"
                             : std::string{"cannot own "} + serviceName + ": " + std::strerror(-requested);
        return nullptr;
    }
    holders->serve();
    return service;
}

}  // namespace idle
