#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <poll.h>  // POLLIN
struct sd_bus;     // the session bus connection, owned by idle/session_bus

namespace idle {

// What the desktop tells of itself. Each teller names its own reason ("GNOME's screen shield",
// "the X server's DPMS"): the desk is away while any reason holds.
class DeskEvents {
public:
    // Nobody can see a show now (the session is locked, the screens are off), or that reason
    // holds no longer.
    virtual void awayChanged(std::string_view reason, bool away) = 0;

protected:
    ~DeskEvents() = default;
};

// What a source tells: the seat has been without input for the armed time; input came back.
// A source that also hears of the screens' state (the X server's saver and DPMS, a compositor's
// output power) tells that as a desk event.
class IdleEvents : public DeskEvents {
public:
    virtual void idleNow() = 0;
    virtual void backNow() = 0;

protected:
    ~IdleEvents() = default;
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // For messages: "ext-idle-notify-v1", "org_kde_kwin_idle", "GNOME's idle monitor",
    // "the X server's idle time".
    virtual std::string_view name() const = 0;
    // Counts anew from now: idleNow() once the seat has been without input for `after`,
    // then backNow() at the first input after that, and again idleNow() after the next
    // `after` without input, and so on, until armed again. Called at start, after each
    // show and after an inhibition is released.
    virtual void arm(std::chrono::milliseconds after) = 0;
    // The descriptor the loop polls for this source, or -1 when its news comes through the
    // shared session bus (the loop dispatches that one itself).
    virtual int descriptor() const { return -1; }
    // Just before the loop sleeps: flush what is queued; returns the poll events to wait for.
    virtual short prepare() { return POLLIN; }
    // How long the seat has been without input, where the source can tell at any moment (the X
    // server can; the Wayland protocols tell only the armed time's end).
    virtual std::optional<std::chrono::milliseconds> idleTime() { return std::nullopt; }
    // poll() reported `revents` on descriptor(). False: the source is gone for good (its
    // compositor or server ended): the watcher then ends with one line on stderr.
    virtual bool dispatch(short /*revents*/) { return true; }
    // Whether another client holds the keyboard or the pointer, as a screen locker does; false
    // where the source cannot tell.
    virtual bool inputTakenElsewhere() { return false; }
};

// Each opens its source or returns nullptr, with the reason in `missing` (one short clause,
// e.g. "no Wayland compositor (WAYLAND_DISPLAY is not set)", "the compositor offers neither
// ext_idle_notifier_v1 nor org_kde_kwin_idle").
std::unique_ptr<IdleSource> openWaylandIdle(IdleEvents& events, std::string& missing);
std::unique_ptr<IdleSource> openMutterIdle(sd_bus* bus, IdleEvents& events, std::string& missing);
std::unique_ptr<IdleSource> openXIdle(IdleEvents& events, std::string& missing);

}  // namespace idle
