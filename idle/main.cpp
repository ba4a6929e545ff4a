// lumitrox-idle: starts the Lumitrox show after a time without input on this seat, as Windows
// does for a screen saver, and holds off while a program asks the desktop to stay awake.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "idle/autostart.h"
#include "idle/delay_control.h"
#include "idle/desk/bus_away.h"
#include "idle/desk/gnome_overview.h"
#include "idle/desk/kde_policy_agent.h"
#include "idle/event_loop.h"
#include "idle/first_idle_source.h"
#include "idle/idle_source.h"
#include "idle/login_screen_saver.h"
#include "idle/options.h"
#include "idle/screensaver_service.h"
#include "idle/session_bus.h"
#include "idle/session_lock.h"
#include "idle/session_watcher.h"
#include "idle/show.h"
#include "idle/this_program.h"
#include "idle/watcher.h"
#include "resources/version.h"

namespace {

using namespace idle;

void say(std::string_view line) { std::fprintf(stderr, "lumitrox-idle: %.*s\n", int(line.size()), line.data()); }

// What the watcher's decisions do on this machine.
class Desk final : public WatcherActions {
public:
    Desk(Show& show, sd_bus* bus, EventLoop& loop, bool verbose)
        : show_{show}, bus_{bus}, loop_{loop}, verbose_{verbose} {}
    void use(IdleSource& source) { source_ = &source; }
    void tell(ScreenSaverService& service) { service_ = &service; }

    void arm(std::chrono::milliseconds after) override { source_->arm(after); }
    bool startShow() override {
        leaveGnomeOverview(bus_);
        std::string error;
        const Show::Start started = show_.start(error);
        if (started == Show::Start::started) return true;
        say(error);
        // Without its show the watcher has nothing to do: it ends at once rather than failing
        // at every idle time until the session ends.
        if (started == Show::Start::programGone) loop_.stop(1);
        return false;
    }
    void endShow() override { show_.end(); }
    void showChanged(bool running) override {
        if (service_ != nullptr) service_->showChanged(running);
    }
    bool inputTakenElsewhere() override { return source_->inputTakenElsewhere(); }
    void report(std::string_view line) override {
        if (verbose_) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    }

private:
    Show& show_;
    sd_bus* const bus_;
    EventLoop& loop_;
    IdleSource* source_ = nullptr;
    ScreenSaverService* service_ = nullptr;
    const bool verbose_;
};

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) arrive through a
// descriptor in the loop, never in the middle of a step.
int signalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

int watch(const Options& options) {
    SessionLock lock;
    if (!lock.take()) {
        std::fputs("lumitrox-idle already runs in this session\n", stderr);
        return 1;
    }
    const int signals = signalDescriptor();
    std::string noBus;
    const std::unique_ptr<SessionBus> bus = SessionBus::open(noBus);

    Show show{Show::besideThisProgram()};
    EventLoop loop;
    Desk desk{show, bus ? bus->get() : nullptr, loop, options.verbose};
    Watcher watcher{options.after, desk};
    std::string missing;
    const std::unique_ptr<IdleSource> source = openIdleSource(bus ? bus->get() : nullptr, watcher, missing);
    if (!source) {
        say("no idle source: " + missing);
        return 1;
    }
    desk.use(*source);
    desk.report("idle: watching " + std::string{source->name()});
    std::unique_ptr<ScreenSaverService> service;
    std::unique_ptr<DelayControl> delayControl;
    if (bus) {
        std::string why;
        if (const std::optional<std::string> saver = screenSaverAtLogin()) {
            why = "leaving org.freedesktop.ScreenSaver to " + *saver + ", which this desktop starts at login";
        } else {
            service = ScreenSaverService::offer(
                bus->get(), watcher, [&source] { return source->idleTime(); },
                [&desk](std::string_view line) { desk.report(line); }, why);
        }
        desk.report(service ? "idle: counting the holds of org.freedesktop.ScreenSaver" : "idle: " + why);
        if (service) desk.tell(*service);
        delayControl = DelayControl::offer(bus->get(), watcher, why);
        if (!delayControl) desk.report("idle: " + why + ": a change of delay restarts this watcher");
    }

    loop.add(lock.watch());
    loop.add({
        .descriptor = [signals] { return signals; },
        .prepare = {},
        .dispatch =
            [&](short /*revents*/) {
                signalfd_siginfo info{};
                while (read(signals, &info, sizeof info) == sizeof info) {
                }
                show.end();
                loop.stop(0);
            },
        .timeout = {},
    });
    loop.add(show.watch([&](const std::string& how) {
        desk.report("idle: the show's process ended (" + how + ")");
        watcher.showEnded();
    }));
    loop.add({
        .descriptor = [&] { return source->descriptor(); },
        .prepare = [&] { return source->prepare(); },
        .dispatch =
            [&](short revents) {
                if (!source->dispatch(revents)) {
                    say(std::string{source->name()} + " is gone (its server ended)");
                    show.end();
                    loop.stop(1);
                }
            },
        .timeout = {},
    });
    std::unique_ptr<BusAway> sessionAway;
    std::unique_ptr<KdePolicyAgent> policyAgent;
    if (bus) {
        loop.add(bus->watch([&] {
            say("the session bus connection closed");
            show.end();
            loop.stop(1);
        }));
        sessionAway = BusAway::onSessionBus(bus->get(), watcher);
        policyAgent =
            KdePolicyAgent::follow(bus->get(), watcher, [&desk](std::string_view line) { desk.report(line); });
    }
    // logind's word on the lock, where there is one; losing it later only loses that word.
    std::string noSystemBus;
    std::unique_ptr<SessionBus> systemBus = SessionBus::openSystem(noSystemBus);
    std::unique_ptr<BusAway> sessionLocked = systemBus ? BusAway::onSystemBus(systemBus->get(), watcher) : nullptr;
    if (sessionLocked) {
        desk.report("idle: following logind's lock of this session");
        loop.add(systemBus->watch([&] {
            if (!sessionLocked) return;
            say("the system bus connection closed: logind's lock is no longer followed");
            sessionLocked->withdraw();
            sessionLocked.reset();
        }));
    } else {
        systemBus.reset();
    }
    watcher.start();
    return loop.run();
}

// The login entry first, then this session, so that the change holds now and at every login.
// The status tells of the entry: a session that cannot run a watcher now (no desktop to watch)
// still gets it at its next login, and is told why in a line.
int enableOrDisable(const Options& options) {
    const bool enable = options.action == Action::enable;
    const std::string self = thisProgramPath();
    const AutostartResult result = enable ? enableAtLogin(options.after, self) : disableAtLogin();
    if (!result.ok) {
        say(result.message);
        return 1;
    }
    std::printf("%s\n", result.message.c_str());
    const SessionChange now = changeSession(enable ? std::optional{options.after} : std::nullopt, self);
    if (!now.ok) {
        say(now.message);
    } else if (!now.message.empty()) {
        std::printf("%s\n", now.message.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = parseOptions(arguments);
    if (!parsed.error.empty()) {
        say(parsed.error);
        return 2;
    }
    const Options& options = parsed.options;
    switch (options.action) {
    case Action::help: std::fputs(usage().c_str(), stdout); return 0;
    case Action::version: std::printf("lumitrox-idle %s\n", resources::versionText.data()); return 0;
    case Action::enable:
    case Action::disable: return enableOrDisable(options);
    case Action::watch: break;
    }
    return watch(options);
}
