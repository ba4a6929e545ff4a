// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) on the session bus. Mutter counts the
// seat's idle time itself and holds its count while the session manager is asked to keep the
// session from going idle, so the inhibitors of a GNOME desktop are honoured without more.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "idle/idle_source.h"

struct sd_bus_slot;
struct sd_bus_message;

namespace idle {

class MutterIdle final : public IdleSource {
public:
    // Asks the monitor once, waiting briefly: nullptr with the reason in `missing` when no
    // monitor answers on `bus`.
    static std::unique_ptr<MutterIdle> open(sd_bus* bus, IdleEvents& events, std::string& missing);
    ~MutterIdle() override;
    MutterIdle(const MutterIdle&) = delete;
    MutterIdle& operator=(const MutterIdle&) = delete;

    std::string_view name() const override { return "GNOME's idle monitor"; }
    void arm(std::chrono::milliseconds after) override;
    // A timer: the end of a count that Mutter's watch reported too early, or the news that the
    // monitor left the bus.
    int descriptor() const override { return timer_; }
    bool dispatch(short revents) override;

private:
    using Clock = std::chrono::steady_clock;
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;
    using Answered = void (MutterIdle::*)(sd_bus_message* reply);
    // A call on its way, and the count it was made for.
    struct Call {
        MutterIdle* self;
        Answered answered;
        std::uint64_t count;
        Slot slot;
    };

    MutterIdle(sd_bus* bus, IdleEvents& events, std::string owner, int timer);
    bool listen();

    void onIdleWatch();
    void onInput();
    void watchForInput();
    void reportIdle();
    void lost();
    void removeWatch(std::optional<std::uint32_t>& id);
    void startTimer(Clock::time_point at);
    void stopTimer();
    void ask(const char* method, Answered answered);
    void askIdleWatch();

    void idleWatchAdded(sd_bus_message* reply);
    void inputWatchAdded(sd_bus_message* reply);
    void idleTimeRead(sd_bus_message* reply);
    [[nodiscard]] std::optional<std::uint32_t> watchIn(sd_bus_message* reply);

    // sd-bus's handlers, which reach into the above.
    friend struct Handlers;

    sd_bus* bus_;
    IdleEvents& events_;
    // The monitor's unique name: calls go to it, and only its signals count.
    const std::string owner_;
    const int timer_;
    Slot firedMatch_;
    Slot ownerMatch_;
    std::list<Call> calls_;

    std::chrono::milliseconds after_{0};
    Clock::time_point armedAt_{};
    // Each arm() starts a new count; answers to calls of an earlier one are stale.
    std::uint64_t count_ = 0;
    // Mutter's watches: the first fires each time the seat has been idle for `after_`, the
    // second once, at the next input.
    std::optional<std::uint32_t> idleWatch_;
    std::optional<std::uint32_t> inputWatch_;
    bool inputAsked_ = false;
    // Idle reported, input not yet.
    bool away_ = false;
    // The idle watch fired before `after_` had passed since arm(): the timer ends the count.
    bool early_ = false;
    bool gone_ = false;
};

}  // namespace idle
