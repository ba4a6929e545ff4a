// The floor of the start-up benchmark: the least an FLTK program does before it can show
// anything, open the display, and then it ends. It opens the display as the program does.
#include <FL/Fl.H>
#include <FL/x.H>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    fl_open_display(display);
    return 0;
}
