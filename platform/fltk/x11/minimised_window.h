// A window kept out of the task bar that a window manager minimises all the same. openbox, for
// one, offers a minimise button whatever the window asks for (it takes the Motif hints all or
// nothing, and lets no window type or state take the button away); minimised and listed nowhere,
// the window could not be brought back. So while it is minimised, it asks to be listed in the task
// bar, and once restored it leaves the task bar again.
#pragma once

class Fl_Window;

namespace platform::fltk {

class TaskbarWhileMinimised {
public:
    // The window is shown; it must outlive this object.
    explicit TaskbarWhileMinimised(Fl_Window& window);
    ~TaskbarWhileMinimised();
    TaskbarWhileMinimised(const TaskbarWhileMinimised&) = delete;
    TaskbarWhileMinimised& operator=(const TaskbarWhileMinimised&) = delete;

private:
    static int watch(void* event, void* data);
    void stateChanged();

    Fl_Window& window_;
    bool listed_ = false;
};

}  // namespace platform::fltk
