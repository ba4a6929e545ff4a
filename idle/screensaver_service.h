// org.freedesktop.ScreenSaver as players, browsers and desktop portals call it: Inhibit and
// UnInhibit while a video plays, GetActive, GetActiveTime, GetSessionIdleTime,
// SimulateUserActivity and SetActive, and ActiveChanged at the show's start and end. Offered
// only where nobody else owns the name (a bare X11 session, sway): there the holds reach nobody
// unless the watcher counts them itself. The name is given up to a desktop's screen saver that
// asks for it, and served again if it comes back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;
struct sd_bus_slot;

namespace idle {

class Watcher;

class ScreenSaverService {
public:
    // Bounds on what callers can make the service hold: a client that floods it with Inhibit
    // calls gets errors past these, and the watcher's memory stays bounded.
    static constexpr std::size_t holdsPerCaller = 64;
    static constexpr std::size_t callers = 256;

    using Report = std::function<void(std::string_view line)>;
    // How long the seat has been without input, where the idle source tells it.
    using IdleTime = std::function<std::optional<std::chrono::milliseconds>()>;

    // Owns the name on `bus` and tells `watcher` of each hold taken and released and of what
    // callers ask of the show, and `report` who took or released a hold; nullptr when the name
    // is someone else's, with why in `why`.
    static std::unique_ptr<ScreenSaverService> offer(sd_bus* bus, Watcher& watcher, IdleTime idleTime, Report report,
                                                     std::string& why);
    ~ScreenSaverService();
    ScreenSaverService(const ScreenSaverService&) = delete;
    ScreenSaverService& operator=(const ScreenSaverService&) = delete;

    // The watcher's show started or ended: ActiveChanged to whoever listens.
    void showChanged(bool running);

    class Holders;

private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    explicit ScreenSaverService(std::unique_ptr<Holders> holders);

    const std::unique_ptr<Holders> holders_;
    // The methods' registrations and the name's news, dropped before the holders they point at.
    std::vector<std::unique_ptr<sd_bus_slot, SlotUnref>> slots_;
};

}  // namespace idle
