// The session-bus inhibition through sd-bus. Every call is asynchronous: the connection is
// served whenever the toolkit dispatches events, so a slow or stuck service never holds up the
// program. Only a release waits, briefly, for what it needs.
//
// libsystemd is loaded at the first request, not linked: with its compression and cryptography
// libraries it would add a fifth to the start-up of every run, though a preview, a second
// instance or an unknown switch never talks to the bus. Without it nothing is held, as without
// a session bus.
#include "platform/fltk/x11/session_inhibitor.h"

#include <FL/Fl.H>
#include <dlfcn.h>
#include <systemd/sd-bus.h>  // the declarations only: every call goes through SdBus

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "resources/identity.h"

namespace platform::fltk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Service {
    const char* name;
    const char* path;
    const char* interface;
    const char* inhibit;
    const char* uninhibit;
};

constexpr Service freedesktop{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                              "org.freedesktop.ScreenSaver", "Inhibit", "UnInhibit"};
constexpr Service gnome{"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Inhibit",
                        "Uninhibit"};
constexpr std::uint32_t gnomeInhibitIdle = 8;

constexpr const char* reason = "Showing the screen saver";
// D-Bus's own default: an answer that comes late is still taken while the program runs, and a
// service on a machine loaded many times over its processors has answered after five seconds.
constexpr auto callTimeout = 25s;
// How long a request waits for its answer before it leaves the rest to later dispatches: a
// service on a live bus answers within a millisecond or two.
constexpr auto requestWait = 25ms;
// At a release: how long to wait for an answer still on its way. A live service answers within
// milliseconds; a machine loaded many times over its processors has held our own process back
// for over a second, and without the cookie the release cannot be sent. Only a stuck service
// costs the whole wait, once, at the end; past it, the bus drops the hold as the program leaves.
constexpr auto answerWait = 5s;

// The sd-bus functions used here, resolved in libsystemd.so.0.
struct SdBus {
    decltype(&sd_bus_open_user) openUser;
    decltype(&sd_bus_close_unref) closeUnref;
    decltype(&sd_bus_get_fd) getFd;
    decltype(&sd_bus_get_events) getEvents;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_wait) wait;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_message_new_method_call) newMethodCall;
    decltype(&sd_bus_message_set_auto_start) setAutoStart;
    decltype(&sd_bus_message_append) append;
    decltype(&sd_bus_message_unref) messageUnref;
    decltype(&sd_bus_call_async) callAsync;
    decltype(&sd_bus_call_method_async) callMethodAsync;
    decltype(&sd_bus_message_is_method_error) isMethodError;
    decltype(&sd_bus_message_read) read;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<SdBus> loadSdBus() {
    // Never closed: connections and their handlers point into it until the program ends.
    void* library = dlopen("libsystemd.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    SdBus bus{};
    const bool found =
        resolve(library, "sd_bus_open_user", bus.openUser) && resolve(library, "sd_bus_close_unref", bus.closeUnref) &&
        resolve(library, "sd_bus_get_fd", bus.getFd) && resolve(library, "sd_bus_get_events", bus.getEvents) &&
        resolve(library, "sd_bus_process", bus.process) && resolve(library, "sd_bus_wait", bus.wait) &&
        resolve(library, "sd_bus_flush", bus.flush) &&
        resolve(library, "sd_bus_message_new_method_call", bus.newMethodCall) &&
        resolve(library, "sd_bus_message_set_auto_start", bus.setAutoStart) &&
        resolve(library, "sd_bus_message_append", bus.append) &&
        resolve(library, "sd_bus_message_unref", bus.messageUnref) &&
        resolve(library, "sd_bus_call_async", bus.callAsync) &&
        resolve(library, "sd_bus_call_method_async", bus.callMethodAsync) &&
        resolve(library, "sd_bus_message_is_method_error", bus.isMethodError) &&
        resolve(library, "sd_bus_message_read", bus.read);
    if (!found) return std::nullopt;
    return bus;
}

// The functions, loaded on the first call; nullptr without the library.
const SdBus* sdBus() {
    static const std::optional<SdBus> loaded = loadSdBus();
    return loaded ? &*loaded : nullptr;
}

struct BusCloser {
    const SdBus* sd;
    void operator()(sd_bus* bus) const { sd->closeUnref(bus); }
};
struct MessageUnref {
    const SdBus* sd;
    void operator()(sd_bus_message* message) const { sd->messageUnref(message); }
};

std::uint64_t microseconds(Clock::duration duration) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

}  // namespace

// One connection to the session bus and what it holds there.
class SessionInhibitor::Connection {
public:
    // nullptr when there is no session bus to reach, or no library to reach it with.
    static std::unique_ptr<Connection> open() {
        const SdBus* sd = sdBus();
        if (sd == nullptr) return nullptr;
        sd_bus* bus = nullptr;
        if (sd->openUser(&bus) < 0) return nullptr;
        return std::unique_ptr<Connection>{new Connection{*sd, bus}};
    }

    ~Connection() { disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool connected() const { return bus_ != nullptr; }

    void request() {
        wanted_ = true;
        if (!cookie_ && !pending_) ask(freedesktop);
        waitWhile([this] { return pending_; }, Clock::now() + requestWait);
    }

    void release() {
        wanted_ = false;
        waitWhile([this] { return pending_; }, Clock::now() + answerWait);
        sendUninhibit();
        // Written out before the connection can close: a release left queued would be lost, and
        // the service would see its holder leave instead of giving back.
        if (connected() && sd_.flush(bus_.get()) < 0) disconnect();
    }

private:
    Connection(const SdBus& sd, sd_bus* bus) : sd_{sd}, bus_{bus, BusCloser{&sd}} {
        const int fd = sd_.getFd(bus);
        if (fd < 0) {
            bus_.reset();
            return;
        }
        fd_ = fd;
        // FLTK watches the descriptor only when it waits with no X events queued; the show's
        // pumps rarely do, so the connection is also served at every dispatch.
        Fl::add_fd(fd_, FL_READ, &Connection::readable, this);
        Fl::add_check(&Connection::dispatching, this);
    }

    // Calls are only queued here, also from inside an answer's handler; processAll() sends them.
    // Inhibit, the freedesktop way (application, reason) or GNOME's (application, window,
    // reason, flags). The bus starts no service for it: only one that runs now is asked.
    void ask(const Service& service) {
        if (!connected()) return;
        sd_bus_message* raw = nullptr;
        if (sd_.newMethodCall(bus_.get(), &raw, service.name, service.path, service.interface, service.inhibit) < 0) {
            return;
        }
        const std::unique_ptr<sd_bus_message, MessageUnref> call{raw, MessageUnref{&sd_}};
        sd_.setAutoStart(raw, 0);
        const std::string application{resources::programName};
        const int appended = &service == &gnome ? sd_.append(raw, "susu", application.c_str(), std::uint32_t{0}, reason,
                                                             gnomeInhibitIdle)
                                                : sd_.append(raw, "ss", application.c_str(), reason);
        if (appended < 0) return;
        if (sd_.callAsync(bus_.get(), nullptr, raw, &Connection::answered, this, microseconds(callTimeout)) < 0) {
            return;
        }
        service_ = &service;
        pending_ = true;
    }

    static int answered(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        auto& self = *static_cast<Connection*>(data);
        self.pending_ = false;
        std::uint32_t cookie = 0;
        if (self.sd_.isMethodError(reply, nullptr) == 0 && self.sd_.read(reply, "u", &cookie) >= 0) {
            self.cookie_ = cookie;
            if (!self.wanted_) self.sendUninhibit();
        } else if (self.service_ == &freedesktop && self.wanted_) {
            self.ask(gnome);
        }
        return 0;
    }

    void sendUninhibit() {
        if (!cookie_ || !connected()) return;
        const std::uint32_t cookie = *cookie_;
        cookie_.reset();
        sd_.callMethodAsync(bus_.get(), nullptr, service_->name, service_->path, service_->interface,
                            service_->uninhibit, nullptr, nullptr, "u", cookie);
    }

    static void readable(int /*fd*/, void* data) { static_cast<Connection*>(data)->processAll(); }
    static void dispatching(void* data) { static_cast<Connection*>(data)->processAll(); }

    // Reads and writes what the connection can without waiting; false once it is gone.
    bool processAll() {
        if (!connected()) return false;
        int result = 0;
        while ((result = sd_.process(bus_.get(), nullptr)) > 0) {
        }
        if (result < 0) disconnect();
        return connected();
    }

    void waitWhile(const std::function<bool()>& busy, Clock::time_point deadline) {
        while (processAll() && busy()) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return;
            if (sd_.wait(bus_.get(), microseconds(left)) < 0) disconnect();
        }
    }

    // The bus drops the connection's inhibitions with it.
    void disconnect() {
        if (fd_ >= 0) {
            Fl::remove_fd(fd_);
            Fl::remove_check(&Connection::dispatching, this);
        }
        fd_ = -1;
        bus_.reset();
        pending_ = false;
        cookie_.reset();
    }

    const SdBus& sd_;
    std::unique_ptr<sd_bus, BusCloser> bus_;
    int fd_ = -1;
    const Service* service_ = nullptr;
    std::optional<std::uint32_t> cookie_;
    bool pending_ = false;
    bool wanted_ = false;
};

SessionInhibitor::SessionInhibitor() = default;

SessionInhibitor::~SessionInhibitor() {
    release();
    Fl::remove_timeout(&SessionInhibitor::sendRequest, this);
}

void SessionInhibitor::hold() {
    if (wanted_) return;
    wanted_ = true;
    Fl::add_timeout(0.0, &SessionInhibitor::sendRequest, this);
}

void SessionInhibitor::release() {
    if (!wanted_) return;
    wanted_ = false;
    Fl::remove_timeout(&SessionInhibitor::sendRequest, this);
    if (connection_) connection_->release();
}

void SessionInhibitor::sendRequest(void* data) {
    auto& self = *static_cast<SessionInhibitor*>(data);
    if (!self.wanted_) return;
    if (!self.connection_ || !self.connection_->connected()) self.connection_ = Connection::open();
    if (self.connection_) self.connection_->request();
}

}  // namespace platform::fltk
