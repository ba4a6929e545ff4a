// Tells a window's StillPointer when the window is mapped and when the server has reported a
// real pointer motion over it, from the X events before FLTK sees them.
#pragma once

class Fl_Window;

namespace platform::fltk {

class StillPointer;

class PointerArrival {
public:
    // Both must outlive this object.
    PointerArrival(const Fl_Window& window, StillPointer& still);
    ~PointerArrival();
    PointerArrival(const PointerArrival&) = delete;
    PointerArrival& operator=(const PointerArrival&) = delete;

private:
    static int watch(void* event, void* data);
    void seen(const void* event);

    const Fl_Window& window_;
    StillPointer& still_;
};

}  // namespace platform::fltk
