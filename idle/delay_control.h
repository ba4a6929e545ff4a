// The running watcher's delay, read and changed in place from outside it, so that a change of the
// setting (lumitrox-idle --enable --after, the settings window's OK) keeps every hold the watcher
// counts. On the session bus: the name org.lumitrox.Idle, its object /org/lumitrox/Idle with the
// interface org.lumitrox.Idle, whose property Delay and method SetDelay(t) are in milliseconds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace idle {

class Watcher;

class DelayControl {
public:
    // Owns the name on `bus`; nullptr with why in `why` when it cannot (another watcher on the
    // same bus, of another display, owns it).
    static std::unique_ptr<DelayControl> offer(sd_bus* bus, Watcher& watcher, std::string& why);
    ~DelayControl();
    DelayControl(const DelayControl&) = delete;
    DelayControl& operator=(const DelayControl&) = delete;

private:
    DelayControl(sd_bus* bus, sd_bus_slot* slot) : bus_{bus}, slot_{slot} {}

    sd_bus* const bus_;
    sd_bus_slot* const slot_;
};

// The delay of the watcher `pid`, asked on this session's bus; nullopt when the name's owner there
// is not that process or does not answer.
std::optional<std::chrono::milliseconds> askDelay(pid_t pid);
// Asks the watcher `pid` to count with `after` from now on; false when it could not be asked.
bool changeDelay(pid_t pid, std::chrono::milliseconds after);

}  // namespace idle
