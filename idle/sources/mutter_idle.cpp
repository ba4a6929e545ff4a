// GNOME's idle monitor. Mutter's idle watch fires each time the seat has been without input for
// its interval, counted from the last input (not from when the watch was made), and again after
// each return; its user-active watch fires once, at the next input. While the session manager
// holds an idle inhibition Mutter's watches wait, and at its release Mutter counts from then.
// Watches belong to the bus connection that made them and die with it, so the source keeps to
// the one shared connection. Every call after the first is asynchronous: answers come through
// the loop's bus dispatch.
#include "idle/sources/mutter_idle.h"

#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "idle/bus_sender.h"

namespace idle {
namespace {

constexpr const char* path = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* interface = "org.gnome.Mutter.IdleMonitor";
// The one call that waits, at start: a running monitor answers within milliseconds, and the bus
// at once for a name that nobody owns; only a stuck compositor costs the whole wait.
constexpr std::uint64_t startupWaitUs = 3'000'000;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct Error {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is a C compound literal
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&error); }
};

}  // namespace

struct Handlers {
    static int answer(sd_bus_message* reply, void* data, sd_bus_error* error);
    static int watchFired(sd_bus_message* message, void* data, sd_bus_error* error);
    static int ownerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
};

void MutterIdle::SlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

std::unique_ptr<MutterIdle> MutterIdle::open(sd_bus* bus, IdleEvents& events, std::string& missing) {
    if (bus == nullptr) {
        missing = "no GNOME idle monitor (no session bus to find it on)";
        return nullptr;
    }
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, interface, path, interface, "GetIdletime") < 0) {
        missing = "no GNOME idle monitor (the session bus refused the call)";
        return nullptr;
    }
    const Message call{raw};
    sd_bus_message_set_auto_start(call.get(), 0);
    Error error;
    raw = nullptr;
    if (sd_bus_call(bus, call.get(), startupWaitUs, &error.error, &raw) < 0) {
        missing = "no GNOME idle monitor (" + std::string{interface} + " is not on the session bus)";
        return nullptr;
    }
    const Message reply{raw};
    const int goneSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (goneSignal < 0) {
        missing = "GNOME's idle monitor cannot be followed (" + std::string{std::strerror(errno)} + ")";
        return nullptr;
    }
    // The bus names the sender of every message it passes on.
    std::unique_ptr<MutterIdle> source{new MutterIdle{bus, events, sd_bus_message_get_sender(reply.get()), goneSignal}};
    if (!source->listen()) {
        missing = "GNOME's idle monitor cannot be followed (its signals cannot be matched)";
        return nullptr;
    }
    return source;
}

MutterIdle::MutterIdle(sd_bus* bus, IdleEvents& events, std::string owner, int goneSignal)
    : bus_{bus}, events_{events}, owner_{std::move(owner)}, goneSignal_{goneSignal} {}

MutterIdle::~MutterIdle() {
    removeWatch(idleWatch_);
    removeWatch(restWatch_);
    removeWatch(inputWatch_);
    close(goneSignal_);
}

// WatchFired is sent to this connection alone; the monitor leaving the bus takes every watch.
bool MutterIdle::listen() {
    sd_bus_slot* fired = nullptr;
    if (sd_bus_match_signal_async(bus_, &fired, owner_.c_str(), path, interface, "WatchFired", &Handlers::watchFired,
                                  nullptr, this) < 0) {
        return false;
    }
    firedMatch_.reset(fired);
    const std::string rule =
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
        std::string{interface} + "'";
    sd_bus_slot* owner = nullptr;
    if (sd_bus_add_match_async(bus_, &owner, rule.c_str(), &Handlers::ownerChanged, nullptr, this) < 0) return false;
    ownerMatch_.reset(owner);
    return true;
}

void MutterIdle::arm(std::chrono::milliseconds after) {
    ++count_;
    after_ = after;
    armedAt_ = Clock::now();
    away_ = false;
    early_ = false;
    removeWatch(idleWatch_);
    removeWatch(restWatch_);
    removeWatch(inputWatch_);
    inputAsked_ = false;
    addIdleWatch(static_cast<std::uint64_t>(after_.count()), &MutterIdle::idleWatchAdded);
}

bool MutterIdle::dispatch(short /*revents*/) {
    std::uint64_t signalled = 0;
    while (read(goneSignal_, &signalled, sizeof signalled) == sizeof signalled) {
    }
    return !gone_;
}

// Mutter counts from the last input, which may lie before arm(): when its watch fires sooner
// than `after_` from then, the rest of the count is left to another watch of Mutter's, made once
// Mutter's idle time is known, so that an inhibition meanwhile holds it as it holds the first.
void MutterIdle::onIdleWatch() {
    watchForInput();
    if (Clock::now() < armedAt_ + after_) {
        early_ = true;
        return;
    }
    endEarly();
    reportIdle();
}

void MutterIdle::onRestWatch() {
    if (!early_) return;
    endEarly();
    reportIdle();
}

void MutterIdle::onInput() {
    endEarly();
    if (!away_) return;
    away_ = false;
    events_.backNow();
}

void MutterIdle::endEarly() {
    early_ = false;
    removeWatch(restWatch_);
}

void MutterIdle::reportIdle() {
    away_ = true;
    events_.idleNow();
}

// The user-active watch is made only once the seat is idle, so that typing costs no traffic.
// Input between the idle watch's firing and this watch's making shows in the idle time read
// just after it: without input that is still at least `after_`.
void MutterIdle::watchForInput() {
    if (!inputAsked_) {
        inputAsked_ = true;
        ask("AddUserActiveWatch", &MutterIdle::inputWatchAdded);
    }
    ask("GetIdletime", &MutterIdle::idleTimeRead);
}

void MutterIdle::lost() {
    if (gone_) return;
    gone_ = true;
    const std::uint64_t one = 1;
    // Only a full counter refuses, and a full counter is readable already.
    [[maybe_unused]] const ssize_t written = write(goneSignal_, &one, sizeof one);
}

void MutterIdle::removeWatch(std::optional<std::uint32_t>& id) {
    if (!id) return;
    sd_bus_call_method_async(bus_, nullptr, owner_.c_str(), path, interface, "RemoveWatch", nullptr, nullptr, "u", *id);
    id.reset();
}

void MutterIdle::ask(const char* method, Answered answered) {
    Call& call = calls_.emplace_back(Call{this, answered, count_, Clock::now(), nullptr});
    if (!send(call, method, nullptr, 0)) lost();
}

void MutterIdle::addIdleWatch(std::uint64_t intervalMs, Answered answered) {
    Call& call = calls_.emplace_back(Call{this, answered, count_, Clock::now(), nullptr});
    if (!send(call, "AddIdleWatch", "t", intervalMs)) lost();
}

bool MutterIdle::send(Call& call, const char* method, const char* types, std::uint64_t intervalMs) {
    sd_bus_slot* slot = nullptr;
    const int sent = types == nullptr ? sd_bus_call_method_async(bus_, &slot, owner_.c_str(), path, interface, method,
                                                                 &Handlers::answer, &call, nullptr)
                                      : sd_bus_call_method_async(bus_, &slot, owner_.c_str(), path, interface, method,
                                                                 &Handlers::answer, &call, types, intervalMs);
    if (sent < 0) {
        calls_.pop_back();
        return false;
    }
    call.slot.reset(slot);
    return true;
}

int Handlers::answer(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    const auto* call = static_cast<const MutterIdle::Call*>(data);
    MutterIdle& self = *call->self;
    const MutterIdle::Answered answered = call->answered;
    const bool current = call->count == self.count_;
    const MutterIdle::Clock::time_point sent = call->sent;
    // sd-bus holds the slot until this handler returns.
    self.calls_.remove_if([call](const MutterIdle::Call& each) { return &each == call; });
    if (current) {
        (self.*answered)(reply, sent);
    } else if (answered != &MutterIdle::idleTimeRead) {
        // A watch made for an earlier count.
        std::optional<std::uint32_t> stale = self.watchIn(reply);
        self.removeWatch(stale);
    }
    return 0;
}

std::optional<std::uint32_t> MutterIdle::watchIn(sd_bus_message* reply) {
    std::uint32_t id = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "u", &id) < 0) return std::nullopt;
    return id;
}

void MutterIdle::idleWatchAdded(sd_bus_message* reply, Clock::time_point /*sent*/) {
    idleWatch_ = watchIn(reply);
    if (!idleWatch_) lost();
}

void MutterIdle::restWatchAdded(sd_bus_message* reply, Clock::time_point /*sent*/) {
    std::optional<std::uint32_t> id = watchIn(reply);
    if (!id) {
        lost();
    } else if (early_) {
        restWatch_ = id;
    } else {
        // Input came first.
        removeWatch(id);
    }
}

void MutterIdle::inputWatchAdded(sd_bus_message* reply, Clock::time_point /*sent*/) {
    inputWatch_ = watchIn(reply);
    if (!inputWatch_) lost();
}

// Mutter fires a watch of interval idle + rest once the seat has been idle that long: counted
// from when the idle time was asked for, never before the count's end.
void MutterIdle::idleTimeRead(sd_bus_message* reply, Clock::time_point sent) {
    std::uint64_t idleMs = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "t", &idleMs) < 0) {
        lost();
        return;
    }
    if (idleMs < static_cast<std::uint64_t>(after_.count())) {
        onInput();
        return;
    }
    if (!early_ || restWatch_) return;
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(armedAt_ + after_ - sent);
    addIdleWatch(idleMs + static_cast<std::uint64_t>(std::max<std::int64_t>(rest.count(), 0)),
                 &MutterIdle::restWatchAdded);
}

int Handlers::watchFired(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
    auto& self = *static_cast<MutterIdle*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    if (id == self.idleWatch_) {
        self.onIdleWatch();
    } else if (id == self.restWatch_) {
        self.onRestWatch();
    } else if (id == self.inputWatch_) {
        // It fires once; Mutter has dropped it.
        self.inputWatch_.reset();
        self.inputAsked_ = false;
        self.onInput();
    }
    return 0;
}

// Only the bus tells that the monitor left.
int Handlers::ownerChanged(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
    if (!sentByTheBus(message)) return 0;
    auto& self = *static_cast<MutterIdle*>(data);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* now = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &now) < 0) return 0;
    if (self.owner_ == before) self.lost();
    return 0;
}

std::unique_ptr<IdleSource> openMutterIdle(sd_bus* bus, IdleEvents& events, std::string& missing) {
    return MutterIdle::open(bus, events, missing);
}

}  // namespace idle
