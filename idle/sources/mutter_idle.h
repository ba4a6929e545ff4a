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
    // Readable once the monitor has left the bus; its news comes through the bus.
    int descriptor() const override { return goneSignal_; }
    bool dispatch(short revents) override;

private:
    using Clock = std::chrono::steady_clock;
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;
    using Answered = void (MutterIdle::*)(sd_bus_message* reply, Clock::time_point sent);
    // A call on its way, the count it was made for, and when it left.
    struct Call {
        MutterIdle* self;
        Answered answered;
        std::uint64_t count;
        Clock::time_point sent;
        Slot slot;
    };

    MutterIdle(sd_bus* bus, IdleEvents& events, std::string owner, int goneSignal);
    bool listen();

    void onIdleWatch();
    void onRestWatch();
    void onInput();
    void endEarly();
    void watchForInput();
    void reportIdle();
    void lost();
    void removeWatch(std::optional<std::uint32_t>& id);
    void ask(const char* method, Answered answered);
    void addIdleWatch(std::uint64_t intervalMs, Answered answered);
    bool send(Call& call, const char* method, const char* types, std::uint64_t intervalMs);

    void idleWatchAdded(sd_bus_message* reply, Clock::time_point sent);
    void restWatchAdded(sd_bus_message* reply, Clock::time_point sent);
    void inputWatchAdded(sd_bus_message* reply, Clock::time_point sent);
    void idleTimeRead(sd_bus_message* reply, Clock::time_point sent);
    [[nodiscard]] std::optional<std::uint32_t> watchIn(sd_bus_message* reply);

    // sd-bus's handlers, which reach into the above.
    friend struct Handlers;

    sd_bus* bus_;
    IdleEvents& events_;
    // The monitor's unique name: calls go to it, and only its signals count.
    const std::string owner_;
    const int goneSignal_;
    Slot firedMatch_;
    Slot ownerMatch_;
    std::list<Call> calls_;

    std::chrono::milliseconds after_{0};
    Clock::time_point armedAt_{};
    // Each arm() starts a new count; answers to calls of an earlier one are stale.
    std::uint64_t count_ = 0;
    // Mutter's watches. The idle watch fires each time the seat has been idle for `after_`; the
    // rest watch ends a count that the idle watch reported too early; the input watch fires
    // once, at the next input.
    std::optional<std::uint32_t> idleWatch_;
    std::optional<std::uint32_t> restWatch_;
    std::optional<std::uint32_t> inputWatch_;
    bool inputAsked_ = false;
    // Idle reported, input not yet.
    bool away_ = false;
    // The idle watch fired before `after_` had passed since arm(): the rest watch ends the count.
    bool early_ = false;
    bool gone_ = false;
};

}  // namespace idle
