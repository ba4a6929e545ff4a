// Tells its owner when the pointing device itself moved, from the X server's raw motion events
// (XInput 2), seen before FLTK sees any event.
#pragma once

#include <functional>

namespace platform::fltk {

class DeviceMotion {
public:
    explicit DeviceMotion(std::function<void()> moved);
    ~DeviceMotion();
    DeviceMotion(const DeviceMotion&) = delete;
    DeviceMotion& operator=(const DeviceMotion&) = delete;

    // Asks the server for the device's motion from now on, for every watch; opens the display
    // if need be.
    void follow();

private:
    static int watch(void* event, void* data);

    std::function<void()> moved_;
};

}  // namespace platform::fltk
