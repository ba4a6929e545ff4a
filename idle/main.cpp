// lumitrox-idle: starts the Lumitrox show after a time without input on this seat, as Windows
// does for a screen saver, and holds off while a program asks the desktop to stay awake.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "idle/autostart.h"
#include "idle/event_loop.h"
#include "idle/idle_source.h"
#include "idle/options.h"
#include "idle/screensaver_service.h"
#include "idle/session_bus.h"
#include "idle/session_lock.h"
#include "idle/show.h"
#include "idle/watcher.h"
#include "resources/version.h"

namespace {

using namespace idle;

void say(std::string_view line) { std::fprintf(stderr, "lumitrox-idle: %.*s\n", int(line.size()), line.data()); }

// What the watcher's decisions do on this machine.
class Desk final : public WatcherActions {
public:
    Desk(Show& show, bool verbose) : show_{show}, verbose_{verbose} {}
    void use(IdleSource& source) { source_ = &source; }

    void arm(std::chrono::milliseconds after) override { source_->arm(after); }
    bool startShow() override {
        std::string error;
        if (show_.start(error)) return true;
        say(error);
        return false;
    }
    void report(std::string_view line) override {
        if (verbose_) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    }

private:
    Show& show_;
    IdleSource* source_ = nullptr;
    const bool verbose_;
};

// The first idle source this desktop offers, in order of preference; nullptr with what each
// one lacks in `missing`.
std::unique_ptr<IdleSource> openIdleSource(sd_bus* bus, IdleEvents& events, std::string& missing) {
    const std::vector<std::function<std::unique_ptr<IdleSource>(std::string&)>> openers{
        [&](std::string& why) { return openWaylandIdle(events, why); },
        [&](std::string& why) { return openMutterIdle(bus, events, why); },
        [&](std::string& why) { return openXIdle(events, why); },
    };
    for (const auto& open : openers) {
        std::string why;
        if (auto source = open(why)) return source;
        missing += (missing.empty() ? "" : "; ") + why;
    }
    return nullptr;
}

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
    Desk desk{show, options.verbose};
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
    if (bus) {
        std::string why;
        service = ScreenSaverService::offer(
            bus->get(), watcher, [&desk](std::string_view line) { desk.report(line); }, why);
        desk.report(service ? "idle: counting the holds of org.freedesktop.ScreenSaver" : "idle: " + why);
    }

    EventLoop loop;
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
    if (bus) {
        loop.add(bus->watch([&] {
            say("the session bus connection closed");
            show.end();
            loop.stop(1);
        }));
    }
    watcher.start();
    return loop.run();
}

int enableOrDisable(const Options& options) {
    const AutostartResult result = options.action == Action::enable ? enableAtLogin(options.after) : disableAtLogin();
    if (result.ok) {
        std::printf("%s\n", result.message.c_str());
        return 0;
    }
    say(result.message);
    return 1;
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
