// The seat's idle time as a Wayland compositor tells it: ext-idle-notify-v1 (KDE Plasma 5.27 and
// later, sway 1.8 and later, most wlroots compositors), else KDE's older org_kde_kwin_idle (sway
// 1.7). Both count from the moment a notification object is made, say "idle" once the seat has
// been without input that long and "resumed" at the next input, and leave out the time during
// which a client holds an idle inhibitor on a visible surface: the compositor does that part.
#include "idle/sources/wayland_idle.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle/idle_source.h"
#include "idle/sources/wayland_handles.h"
#include "idle/sources/wayland_power.h"
#include "kde-idle-client-protocol.h"

namespace idle {
namespace wayland {
namespace {

// ---- Owning handles ---------------------------------------------------------------------------

using Seat = Owned<wl_seat, wl_seat_destroy>;
using ExtNotifier = Owned<ext_idle_notifier_v1, ext_idle_notifier_v1_destroy>;
using ExtNotification = Owned<ext_idle_notification_v1, ext_idle_notification_v1_destroy>;
using KdeIdle = Owned<org_kde_kwin_idle, org_kde_kwin_idle_destroy>;
using KdeTimeout = Owned<org_kde_kwin_idle_timeout, org_kde_kwin_idle_timeout_release>;

// ---- What the compositor announces --------------------------------------------------------------

struct Announced {
    std::uint32_t seat = 0;  // the first seat: a desk has one
    std::uint32_t extIdleNotifier = 0;
    std::uint32_t kdeIdle = 0;
    PowerOffer power;

    Offer offer() const { return {seat != 0, extIdleNotifier != 0, kdeIdle != 0}; }
};

void announce(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
    auto& announced = *static_cast<Announced*>(data);
    const std::string_view which{interface};
    if (which == wl_seat_interface.name && announced.seat == 0) announced.seat = name;
    if (which == ext_idle_notifier_v1_interface.name) announced.extIdleNotifier = name;
    if (which == org_kde_kwin_idle_interface.name) announced.kdeIdle = name;
    announced.power.note(name, which);
}

void withdraw(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener{announce, withdraw};

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface) {
    // Version 1 of each: ext_idle_notifier_v1's later get_input_idle_notification would
    // leave the inhibitors out of the count.
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, 1));
}

// The protocols count in milliseconds in 32 bits; org_kde_kwin_idle takes 0 for "never".
std::uint32_t timeoutMs(std::chrono::milliseconds after) {
    const auto bounded = std::clamp<std::chrono::milliseconds::rep>(after.count(), 1, UINT32_MAX);
    return static_cast<std::uint32_t>(bounded);
}

// ---- The connection, shared by both protocols ----------------------------------------------------

// The descriptor's part in the watcher's poll loop, as libwayland asks of a loop of one
// thread: prepare to read (dispatching what is queued first), flush, sleep, then read or cancel.
class WaylandSource : public IdleSource {
public:
    WaylandSource(const WaylandSource&) = delete;
    WaylandSource& operator=(const WaylandSource&) = delete;
    ~WaylandSource() override {
        if (reading_) wl_display_cancel_read(display_.get());
    }

    int descriptor() const override { return wl_display_get_fd(display_.get()); }

    short prepare() override {
        if (!reading_ && !failed_) {
            while (wl_display_prepare_read(display_.get()) != 0) {
                if (wl_display_dispatch_pending(display_.get()) < 0) {
                    failed_ = true;
                    break;
                }
            }
            reading_ = !failed_;
        }
        if (!failed_ && wl_display_flush(display_.get()) < 0) {
            if (errno == EAGAIN) return POLLIN | POLLOUT;  // the rest once the socket takes more
            failed_ = true;
        }
        // A broken connection wakes the loop at once, for dispatch() to say so.
        return failed_ ? POLLIN | POLLOUT : POLLIN;
    }

    bool dispatch(short revents) override {
        if (reading_ && (revents & POLLIN) != 0) {
            reading_ = false;
            if (wl_display_read_events(display_.get()) < 0) failed_ = true;
        } else if ((revents & (POLLERR | POLLHUP)) != 0) {
            failed_ = true;
        }
        if (!failed_ && wl_display_dispatch_pending(display_.get()) < 0) failed_ = true;
        if (failed_ && reading_) {
            wl_display_cancel_read(display_.get());
            reading_ = false;
        }
        return !failed_;
    }

    // The outputs' power, told through the same connection while the source lives.
    void follow(std::unique_ptr<ScreensPower> power) { power_ = std::move(power); }

protected:
    WaylandSource(Display display, Seat seat, IdleEvents& events)
        : display_{std::move(display)}, seat_{std::move(seat)}, events_{events} {}

    wl_seat* seat() const { return seat_.get(); }
    IdleEvents& events() const { return events_; }

private:
    Display display_;  // first, so that it is let go of last
    Seat seat_;
    IdleEvents& events_;
    std::unique_ptr<ScreensPower> power_;
    bool reading_ = false;
    bool failed_ = false;
};

// ---- ext-idle-notify-v1 -------------------------------------------------------------------------

class ExtIdleNotify final : public WaylandSource {
public:
    ExtIdleNotify(Display display, Seat seat, ExtNotifier notifier, IdleEvents& events)
        : WaylandSource{std::move(display), std::move(seat), events}, notifier_{std::move(notifier)} {}

    std::string_view name() const override { return protocolName(Protocol::extIdleNotify); }

    void arm(std::chrono::milliseconds after) override {
        notification_.reset();  // its count ends with it
        notification_.reset(ext_idle_notifier_v1_get_idle_notification(notifier_.get(), timeoutMs(after), seat()));
        ext_idle_notification_v1_add_listener(notification_.get(), &listener, this);
    }

private:
    static void idled(void* data, ext_idle_notification_v1* /*notification*/) {
        static_cast<ExtIdleNotify*>(data)->events().idleNow();
    }
    static void resumed(void* data, ext_idle_notification_v1* /*notification*/) {
        static_cast<ExtIdleNotify*>(data)->events().backNow();
    }
    static constexpr ext_idle_notification_v1_listener listener{idled, resumed};

    ExtNotifier notifier_;
    ExtNotification notification_;
};

// ---- org_kde_kwin_idle ----------------------------------------------------------------------------

class KdeIdleTimeout final : public WaylandSource {
public:
    KdeIdleTimeout(Display display, Seat seat, KdeIdle manager, IdleEvents& events)
        : WaylandSource{std::move(display), std::move(seat), events}, manager_{std::move(manager)} {}

    std::string_view name() const override { return protocolName(Protocol::kdeIdle); }

    void arm(std::chrono::milliseconds after) override {
        timeout_.reset();
        timeout_.reset(org_kde_kwin_idle_get_idle_timeout(manager_.get(), seat(), timeoutMs(after)));
        org_kde_kwin_idle_timeout_add_listener(timeout_.get(), &listener, this);
    }

private:
    static void idle(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
        static_cast<KdeIdleTimeout*>(data)->events().idleNow();
    }
    static void resumed(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
        static_cast<KdeIdleTimeout*>(data)->events().backNow();
    }
    static constexpr org_kde_kwin_idle_timeout_listener listener{idle, resumed};

    KdeIdle manager_;
    KdeTimeout timeout_;
};

Display connectToCompositor(std::string& missing) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (socket == nullptr && std::getenv("WAYLAND_SOCKET") == nullptr) {
        // libwayland would try "wayland-0", which may well be another session's compositor.
        missing = "no Wayland compositor (WAYLAND_DISPLAY is not set)";
        return nullptr;
    }
    if (socket != nullptr && socket[0] != '/' && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        missing = "no Wayland compositor to reach (XDG_RUNTIME_DIR is not set)";
        return nullptr;
    }
    Display display{wl_display_connect(nullptr)};
    if (!display) {
        missing = std::string{"no Wayland compositor answers at "} + (socket ? socket : "WAYLAND_SOCKET") + " (" +
                  std::strerror(errno) + ")";
    }
    return display;
}

}  // namespace
}  // namespace wayland

std::unique_ptr<IdleSource> openWaylandIdle(IdleEvents& events, std::string& missing) {
    using namespace wayland;
    Display display = connectToCompositor(missing);
    if (!display) return nullptr;
    Announced announced;
    const Registry registry{wl_display_get_registry(display.get())};
    wl_registry_add_listener(registry.get(), &registryListener, &announced);
    if (wl_display_roundtrip(display.get()) < 0) {
        missing = "the Wayland compositor closed the connection";
        return nullptr;
    }
    const auto protocol = chooseProtocol(announced.offer(), missing);
    if (!protocol) return nullptr;
    Seat seat{bind<wl_seat>(registry.get(), announced.seat, wl_seat_interface)};
    std::unique_ptr<WaylandSource> source;
    if (*protocol == Protocol::extIdleNotify) {
        ExtNotifier notifier{
            bind<ext_idle_notifier_v1>(registry.get(), announced.extIdleNotifier, ext_idle_notifier_v1_interface)};
        source = std::make_unique<ExtIdleNotify>(std::move(display), std::move(seat), std::move(notifier), events);
    } else {
        KdeIdle manager{bind<org_kde_kwin_idle>(registry.get(), announced.kdeIdle, org_kde_kwin_idle_interface)};
        source = std::make_unique<KdeIdleTimeout>(std::move(display), std::move(seat), std::move(manager), events);
    }
    source->follow(followScreensPower(registry.get(), announced.power, events));
    return source;
}

}  // namespace idle
