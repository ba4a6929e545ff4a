// What the desktop says on a bus about its lock and its screens: GNOME Shell's screen shield, the
// freedesktop screen saver's ActiveChanged (KDE Plasma's lock), the screen savers of Cinnamon,
// MATE and Xfce, Mutter's power-save mode, and logind's LockedHint and Active for this session. Each is asked
// whenever its name gets an owner and then followed through its signals; a desktop that offers
// none of them simply never speaks.
//
// Only the owner of a name speaks for it: a signal from any other connection, sent to all or to
// this one alone, changes nothing, and what an owner said holds no longer once it leaves the bus.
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
    // Follows logind's LockedHint and Active of the session this process belongs to; nullptr
    // where there is no such session (no logind, or a process outside any session).
    static std::unique_ptr<BusAway> onSystemBus(sd_bus* bus, DeskEvents& desk);
    ~BusAway();
    // What the tellers said holds no longer: their bus is gone.
    void withdraw();
    BusAway(const BusAway&) = delete;
    BusAway& operator=(const BusAway&) = delete;

    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

    // One thing followed, where, and what its value means.
    struct Teller {
        BusAway* self;
        const char* reason;
        const char* name;
        const char* path;
        const char* interface;
        // The property whose changes are followed; nullptr for the screen savers' ActiveChanged.
        const char* property;
        // The flag says the user is here (logind's Active): its false is the one that means away.
        bool saysPresence;
        // The unique name that owns `name` now; empty while nobody else does.
        std::string owner;
        // The question to that owner, dropped when the next owner is asked.
        Slot question;
    };

private:
    BusAway(sd_bus* bus, DeskEvents& desk) : bus_{bus}, desk_{desk} {}
    // ActiveChanged(b) and GetActive on `name`'s `interface`.
    void followActive(const char* reason, const char* name, const char* path, const char* interface);
    // A property's PropertiesChanged, and its value now.
    void followProperty(const char* reason, const char* name, const char* path, const char* interface,
                        const char* property, bool saysPresence = false);
    // The teller's name, its owner now and whenever that changes.
    void followOwner(Teller& teller);
    void ownerChanged(Teller& teller, const char* owner);
    // Asks the owner what it says now.
    void askValue(Teller& teller);
    void keep(sd_bus_slot* slot);

    friend struct BusAwayHandlers;

    sd_bus* const bus_;
    DeskEvents& desk_;
    // logind's path of this session, which its teller names.
    std::string sessionPath_;
    std::list<Teller> tellers_;
    std::list<Slot> slots_;
};

}  // namespace idle
