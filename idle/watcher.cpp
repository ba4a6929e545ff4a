#include "idle/watcher.h"

#include <string>

#include "idle/autostart.h"

namespace idle {

void Watcher::start() { countAgain(); }

void Watcher::idleNow() {
    if (showRunning_) return;
    if (away()) {
        actions_.report("idle: the desk is locked or dark: no show");
        return;
    }
    if (holds_ > 0) {
        // The count starts again when the last hold is released, as the desktop's own would.
        actions_.report("idle: held off by " + std::to_string(holds_) + (holds_ == 1 ? " inhibitor" : " inhibitors"));
        return;
    }
    startShow();
}

void Watcher::startShow() {
    if (actions_.inputTakenElsewhere()) {
        // A locker started by a key, or by a timer of its own, says nothing but takes the
        // keyboard and the pointer. A show under it would play unseen; asked again each round.
        actions_.report("idle: another program holds the keyboard or the pointer: no show");
        countAgain();
        return;
    }
    actions_.report("idle: starting the show");
    if (actions_.startShow()) {
        setRunning(true);
    } else {
        countAgain();
    }
}

void Watcher::setRunning(bool running) {
    showRunning_ = running;
    actions_.showChanged(running);
}

void Watcher::backNow() {
    // The show ends itself at the user's touch; without a show there is nothing to undo.
    actions_.report("idle: input again");
}

void Watcher::showEnded() {
    if (!showRunning_) return;
    setRunning(false);
    actions_.report("idle: the show ended");
    if (!away()) countAgain();
}

void Watcher::holdTaken() { ++holds_; }

void Watcher::holdReleased() {
    if (holds_ == 0) return;
    --holds_;
    // During a show, or while the desk is away, the count starts again when that ends.
    if (holds_ == 0 && !showRunning_ && !away()) {
        actions_.report("idle: no longer held off");
        countAgain();
    }
}

void Watcher::awayChanged(std::string_view reason, bool away) {
    if (away) {
        if (!away_.emplace(reason).second) return;
    } else {
        const auto found = away_.find(reason);
        if (found == away_.end()) return;
        away_.erase(found);
    }
    actions_.report("idle: " + std::string{reason} + (away ? ": standing down" : ": no longer"));
    if (away && showRunning_) {
        // Nobody sees it behind a lock or on a dark screen, and it keeps a processor busy.
        setRunning(false);
        actions_.report("idle: ending the show");
        actions_.endShow();
    }
    if (!this->away() && !showRunning_) countAgain();
}

void Watcher::changeDelay(std::chrono::milliseconds after) {
    after_ = after;
    actions_.report("idle: the delay is now " + formatDuration(after));
    if (!showRunning_ && !away()) countAgain();
}

void Watcher::userActivity() {
    actions_.report("idle: a program says the user is here");
    if (showRunning_) {
        endShowAndCountAgain();
    } else if (!away()) {
        countAgain();
    }
}

bool Watcher::activate() {
    if (!showRunning_ && !away() && holds_ == 0) {
        actions_.report("idle: a program asks for the show");
        startShow();
    }
    return showRunning_;
}

void Watcher::deactivate() {
    if (showRunning_) endShowAndCountAgain();
}

void Watcher::endShowAndCountAgain() {
    setRunning(false);
    actions_.report("idle: ending the show");
    actions_.endShow();
    if (!away()) countAgain();
}

void Watcher::countAgain() {
    actions_.report("idle: counting from now");
    actions_.arm(after_);
}

}  // namespace idle
