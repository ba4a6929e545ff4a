// What the desktop says on a bus about its lock and its screens: GNOME Shell's screen shield and the
// freedesktop screen saver's ActiveChanged (KDE Plasma's lock), Mutter's power-save mode, and
// logind's LockedHint for this session. Each is asked once at start and then followed through
// its signals; a desktop that offers none of them simply never speaks.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "idle/idle_source.h"

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace idle {

class BusAway {
public:
    // Follows the session bus's tellers.
    static std::unique_ptr<BusAway> onSessionBus(sd_bus* bus, DeskEvents& desk);
    // Follows logind's LockedHint of the session this process belongs to; nullptr where there
    // is no such session (no logind, or a process outside any session).
    static std::unique_ptr<BusAway> onSystemBus(sd_bus* bus, DeskEvents& desk);
    ~BusAway();
    // What the tellers said holds no longer: their bus is gone.
    void withdraw();
    BusAway(const BusAway&) = delete;
    BusAway& operator=(const BusAway&) = delete;

    // One thing followed, and what its value means.
    struct Teller {
        BusAway* self;
        const char* reason;
        // The property whose changes are followed; nullptr for the screen savers' ActiveChanged.
        const char* property;
    };

private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

    BusAway(sd_bus* bus, DeskEvents& desk) : bus_{bus}, desk_{desk} {}
    // ActiveChanged(b) and GetActive on `name`'s `interface`.
    void followActive(const char* reason, const char* name, const char* path, const char* interface);
    // A property's PropertiesChanged, and its value now.
    void followProperty(const char* reason, const char* name, const char* path, const char* interface,
                        const char* property);
    void keep(sd_bus_slot* slot);

    friend struct BusAwayHandlers;

    sd_bus* const bus_;
    DeskEvents& desk_;
    std::list<Teller> tellers_;
    std::list<Slot> slots_;
};

}  // namespace idle
