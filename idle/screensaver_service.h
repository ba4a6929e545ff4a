// org.freedesktop.ScreenSaver's Inhibit and UnInhibit, which players and browsers call while
// a video plays. Offered only where nobody else owns the name (a bare X11 session, sway): there
// the holds reach nobody unless the watcher counts them itself.
#pragma once

#include <functional>
#include <memory>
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

    // Owns the name on `bus` and tells `watcher` of each hold taken and released, and `report`
    // who took or released it; nullptr when the name is someone else's, with why in `why`.
    static std::unique_ptr<ScreenSaverService> offer(sd_bus* bus, Watcher& watcher, Report report, std::string& why);
    ~ScreenSaverService();
    ScreenSaverService(const ScreenSaverService&) = delete;
    ScreenSaverService& operator=(const ScreenSaverService&) = delete;

    class Holders;

private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    ScreenSaverService(sd_bus* bus, Watcher& watcher, Report report);

    sd_bus* const bus_;
    const std::unique_ptr<Holders> holders_;
    // The methods' registrations, dropped before the holders they point at.
    std::vector<std::unique_ptr<sd_bus_slot, SlotUnref>> slots_;
    bool owned_ = false;
};

}  // namespace idle
