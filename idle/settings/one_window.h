// One settings window a session: the first holds a name for this user and display, and a
// later launch, finding it held, asks the holder to come to the front instead of opening a
// second window that would undo the first one's changes.
#pragma once

#include <functional>

namespace idle::settings {

class OneWindow {
public:
    OneWindow() = default;
    ~OneWindow();
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    // True when this process now holds the name (or it cannot be had, which does not stop the
    // window); false when another settings window of this user holds it.
    bool take();
    // `called` runs in the toolkit's loop whenever a later launch asks for the window.
    void answer(std::function<void()> called);

    // From a later launch: asks the holder to come to the front, and waits, a bounded time,
    // until it says it has. False when no holder answered.
    static bool callTheFirst();

private:
    static void onCall(int fd, void* data);

    int socket_ = -1;
    std::function<void()> called_;
};

}  // namespace idle::settings
