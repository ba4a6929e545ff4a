// The second floor of the start-up benchmark: the least FLTK program that does what
// "lumitrox /P" does before it ends: open the display and build a hidden window holding a
// picture of the show's size, which it never shows.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <vector>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    fl_open_display(display);
    constexpr int width = 199;
    constexpr int height = 149;
    const std::vector<unsigned char> pixels(width * height * 3);
    Fl_RGB_Image picture{pixels.data(), width, height, 3};
    Fl_Window window{width, height};
    Fl_Box box{0, 0, width, height};
    box.image(picture);
    window.end();
    return 0;
}
