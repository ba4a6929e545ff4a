// One poll() loop over the few descriptors that can bring news. Between them it sleeps.
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace idle {

class EventLoop {
public:
    struct Watch {
        // The descriptor now, or -1 while there is none (the show's, between shows).
        std::function<int()> descriptor;
        // Just before the loop sleeps: flush what is queued; the poll events to wait for.
        std::function<short()> prepare;
        // poll() reported these events on the descriptor, or its timeout came (revents 0).
        std::function<void(short revents)> dispatch;
        // Milliseconds until the watch needs dispatching without news, or -1 for never.
        std::function<int()> timeout;
    };

    void add(Watch watch) { watches_.push_back(std::move(watch)); }
    // Runs until stop(); returns the status given there.
    int run();
    void stop(int status) { status_ = status; }

private:
    std::vector<Watch> watches_;
    std::optional<int> status_;
};

}  // namespace idle
