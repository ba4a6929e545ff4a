// GNOME's idle monitor. Mutter's idle watch fires each time the seat has been without input for
// its interval, counted from the last input (not from when the watch was made), and again after
// each return; its user-active watch fires once, at the next input. Watches belong to the bus
// connection that made them and die with it, so the source keeps to the one shared connection.
// Every call after the first is asynchronous: answers come through the loop's bus dispatch.
#include "idle/sources/mutter_idle.h"

#include <sys/timerfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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
    sd_bus_error error = SD_BUS_ERROR_NULL;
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
    const char* owner = sd_bus_message_get_sender(reply.get());
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (owner == nullptr || timer < 0) {
        if (timer >= 0) close(timer);
        missing = "GNOME's idle monitor cannot be followed (" + std::string{std::strerror(errno)} + ")";
        return nullptr;
    }
    std::unique_ptr<MutterIdle> source{new MutterIdle{bus, events, owner, timer}};
    if (!source->listen()) {
        missing = "GNOME's idle monitor cannot be followed (its signals cannot be matched)";
        return nullptr;
    }
    return source;
}

MutterIdle::MutterIdle(sd_bus* bus, IdleEvents& events, std::string owner, int timer)
    : bus_{bus}, events_{events}, owner_{std::move(owner)}, timer_{timer} {}

MutterIdle::~MutterIdle() {
    removeWatch(idleWatch_);
    removeWatch(inputWatch_);
    close(timer_);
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
    stopTimer();
    removeWatch(idleWatch_);
    removeWatch(inputWatch_);
    inputAsked_ = false;
    askIdleWatch();
}

bool MutterIdle::dispatch(short /*revents*/) {
    std::uint64_t expirations = 0;
    while (read(timer_, &expirations, sizeof expirations) == sizeof expirations) {
    }
    if (gone_) return false;
    if (early_ && Clock::now() >= armedAt_ + after_) {
        early_ = false;
        reportIdle();
    }
    return true;
}

// Mutter counts from the last input, which may lie before arm(): a watch that fires sooner than
// `after_` from then waits for the rest on the timer, unless input comes first.
void MutterIdle::onIdleWatch() {
    watchForInput();
    const Clock::time_point due = armedAt_ + after_;
    if (Clock::now() < due) {
        early_ = true;
        startTimer(due);
        return;
    }
    early_ = false;
    stopTimer();
    reportIdle();
}

void MutterIdle::onInput() {
    if (early_) {
        early_ = false;
        stopTimer();
    }
    if (!away_) return;
    away_ = false;
    events_.backNow();
}

void MutterIdle::reportIdle() {
    away_ = true;
    events_.idleNow();
}

// The user-active watch is made only once the seat is idle, so that typing costs no traffic.
// Input between the idle watch's firing and this watch's making is caught by the idle time
// read just after it: without input it is still at least `after_`.
void MutterIdle::watchForInput() {
    if (inputAsked_) return;
    inputAsked_ = true;
    ask("AddUserActiveWatch", &MutterIdle::inputWatchAdded);
    ask("GetIdletime", &MutterIdle::idleTimeRead);
}

void MutterIdle::lost() {
    if (gone_) return;
    gone_ = true;
    startTimer(Clock::now());
}

void MutterIdle::removeWatch(std::optional<std::uint32_t>& id) {
    if (!id) return;
    sd_bus_call_method_async(bus_, nullptr, owner_.c_str(), path, interface, "RemoveWatch", nullptr, nullptr, "u", *id);
    id.reset();
}

void MutterIdle::startTimer(Clock::time_point at) {
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    itimerspec spec{};
    spec.it_value.tv_sec = seconds.count();
    spec.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
    // All zeros would disarm it instead.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MutterIdle::stopTimer() {
    const itimerspec off{};
    timerfd_settime(timer_, 0, &off, nullptr);
}

void MutterIdle::askIdleWatch() {
    Call& call = calls_.emplace_back(Call{this, &MutterIdle::idleWatchAdded, count_, nullptr});
    sd_bus_slot* slot = nullptr;
    const auto interval = static_cast<std::uint64_t>(after_.count());
    if (sd_bus_call_method_async(bus_, &slot, owner_.c_str(), path, interface, "AddIdleWatch", &Handlers::answer, &call,
                                 "t", interval) < 0) {
        calls_.pop_back();
        lost();
        return;
    }
    call.slot.reset(slot);
}

void MutterIdle::ask(const char* method, Answered answered) {
    Call& call = calls_.emplace_back(Call{this, answered, count_, nullptr});
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, owner_.c_str(), path, interface, method, &Handlers::answer, &call,
                                 nullptr) < 0) {
        calls_.pop_back();
        lost();
        return;
    }
    call.slot.reset(slot);
}

int Handlers::answer(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    const auto* call = static_cast<const MutterIdle::Call*>(data);
    MutterIdle& self = *call->self;
    const MutterIdle::Answered answered = call->answered;
    const bool current = call->count == self.count_;
    // sd-bus holds the slot until this handler returns.
    self.calls_.remove_if([call](const MutterIdle::Call& each) { return &each == call; });
    if (current) {
        (self.*answered)(reply);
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

void MutterIdle::idleWatchAdded(sd_bus_message* reply) {
    idleWatch_ = watchIn(reply);
    if (!idleWatch_) lost();
}

void MutterIdle::inputWatchAdded(sd_bus_message* reply) {
    inputWatch_ = watchIn(reply);
    if (!inputWatch_) lost();
}

void MutterIdle::idleTimeRead(sd_bus_message* reply) {
    std::uint64_t idleMs = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "t", &idleMs) < 0) {
        lost();
        return;
    }
    if (idleMs < static_cast<std::uint64_t>(after_.count())) onInput();
}

int Handlers::watchFired(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
    auto& self = *static_cast<MutterIdle*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    if (id == self.idleWatch_) {
        self.onIdleWatch();
    } else if (id == self.inputWatch_) {
        // It fires once; Mutter has dropped it.
        self.inputWatch_.reset();
        self.inputAsked_ = false;
        self.onInput();
    }
    return 0;
}

int Handlers::ownerChanged(sd_bus_message* message, void* data, sd_bus_error* /*error*/) {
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
