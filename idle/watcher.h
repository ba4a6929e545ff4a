// The watcher's decisions: when to start the show, when to count again, when to hold off. It
// does no I/O of its own; what it decides, it asks of its Actions.
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "idle/idle_source.h"

namespace idle {

class WatcherActions {
public:
    // Count anew from now (the idle source's arm).
    virtual void arm(std::chrono::milliseconds after) = 0;
    // Start the show; false when it could not be started.
    virtual bool startShow() = 0;
    // End the running show and collect it: its end is not reported back as showEnded().
    virtual void endShow() = 0;
    // Whether another program holds the keyboard or the pointer now, as a screen locker that told
    // nobody does (asked only while no show of ours runs).
    virtual bool inputTakenElsewhere() = 0;
    // One line about a decision, for --verbose.
    virtual void report(std::string_view line) = 0;
    // The show has started, or has ended however it ended: what the service tells its listeners.
    virtual void showChanged(bool running) = 0;

protected:
    ~WatcherActions() = default;
};

class Watcher final : public IdleEvents {
public:
    Watcher(std::chrono::milliseconds after, WatcherActions& actions) : after_{after}, actions_{actions} {}

    // The first count, once the source is open.
    void start();
    void idleNow() override;
    void backNow() override;
    // The show ended, however it ended.
    void showEnded();
    // Someone asks the desktop to stay awake, or no longer asks (one call per hold).
    void holdTaken();
    void holdReleased();
    // A locked session or dark screens: the show ends and none starts until the desk is back,
    // and the count starts again from then.
    void awayChanged(std::string_view reason, bool away) override;
    // The user chose another delay: the count starts again with it, unless a show plays or the
    // desk is away, when the next count takes it. What is held stays held.
    void changeDelay(std::chrono::milliseconds after);
    // A program says the user is here (org.freedesktop.ScreenSaver's SimulateUserActivity): as
    // input, it ends the show and the count starts again.
    void userActivity();
    // A program asks for the show now (SetActive(true)): it starts unless something holds it off
    // or the desk is away. Whether a show plays after the call.
    bool activate();
    // SetActive(false): the show ends, and the count starts again.
    void deactivate();

    [[nodiscard]] bool showRunning() const { return showRunning_; }
    [[nodiscard]] bool away() const { return !away_.empty(); }
    [[nodiscard]] std::size_t holds() const { return holds_; }
    [[nodiscard]] std::chrono::milliseconds delay() const { return after_; }

private:
    void countAgain();
    // Starts the show, or counts again when it cannot start.
    void startShow();
    void setRunning(bool running);
    void endShowAndCountAgain();

    std::chrono::milliseconds after_;
    WatcherActions& actions_;
    bool showRunning_ = false;
    std::size_t holds_ = 0;
    std::set<std::string, std::less<>> away_;
};

}  // namespace idle
