// Tells its owner when the pointing device itself moved, from the X server's raw motion events
// (XInput 2), seen before FLTK sees any event.
#pragma once

#include <functional>
#include <optional>

#include "platform/fltk/still_pointer.h"
#include "platform/form_core.h"

namespace platform::fltk {

// The X server's time of the event being handled: for a pointer report, when it was made.
[[nodiscard]] ServerTime latestEventTime();

class DeviceMotion {
public:
    // A device's motion: by an amount across and down (a relative device's), or to a place on
    // the root (an absolute device's).
    struct Motion {
        std::optional<Point> to;
        Point by{};
    };

    explicit DeviceMotion(std::function<void(const Motion&)> moved);
    ~DeviceMotion();
    DeviceMotion(const DeviceMotion&) = delete;
    DeviceMotion& operator=(const DeviceMotion&) = delete;

    // Asks the server for the device's motion from now on, for every watch; opens the display
    // if need be.
    void follow();

private:
    static int watch(void* event, void* data);

    std::function<void(const Motion&)> moved_;
};

}  // namespace platform::fltk
