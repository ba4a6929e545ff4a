// One drawn change through the real FLTK seam, as the show makes them: the window's colour,
// the picture box's picture, the picture box's place. Each change is drawn and synced before
// the call returns, so its time is the whole cost of a change on the screen. Beside it, the
// floor: plain Xlib filling the same screen with one colour.
//
//   lumitrox-bench-draw [CHANGES]      (needs DISPLAY; the window and the floor cover the whole root;
//                                       the pictures are scaled to the screen's Xft.dpi)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "bench/draw_floor.h"
#include "platform/fltk/toolkit.h"
#include "resources/pictures.h"

namespace {

using platform::BorderStyle;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of each of count calls of change(i).
std::vector<double> timeChanges(int count, const std::function<void(int)>& change) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        change(i);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

// The saver window's own settings: borderless, maximised, black, in twips.
const platform::FormDesign formDesign{
    .name = "benchForm",
    .caption = "lumitrox-bench-draw",
    .borderStyle = BorderStyle::Borderless,
    .controlBox = false,
    .minButton = false,
    .maxButton = false,
    .windowState = platform::WindowState::Maximized,
    .backColor = 0x00000000,
    .scaleMode = platform::ScaleMode::Twips,
    .client = {.left = 0, .top = 0, .width = 9660, .height = 6600},
};

platform::PictureBoxDesign holderDesign(int frame) {
    return {.name = "holder",
            .bounds = {.left = 120, .top = 1800, .width = 3045, .height = 2295},
            .visible = false,
            .autoSize = true,
            .picture = resources::framePictureRecord(frame)};
}

const platform::PictureBoxDesign boxDesign{
    .name = "anipicbox",
    .bounds = {.left = 120, .top = 120, .width = 1455, .height = 1455},
    .visible = true,
    .borderStyle = BorderStyle::Borderless,
    .autoSize = true,
};

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 300;
    if (changes < 2) {
        std::fprintf(stderr, "usage: %s [CHANGES >= 2]\n", argv[0]);
        return 2;
    }

    const double floor = median(bench::xlibFillTimes(changes));

    char* toolkitArgs[] = {argv[0], nullptr};
    platform::fltk::FltkToolkit toolkit{1, toolkitArgs};
    const auto form = toolkit.createForm(formDesign, {});
    const platform::PictureRef poseA = form->addPictureBox(holderDesign(1)).picture();
    const platform::PictureRef poseB = form->addPictureBox(holderDesign(2)).picture();
    platform::PictureBox& box = form->addPictureBox(boxDesign);
    box.setPicture(poseA);
    form->show(platform::ShowStyle::Modeless);
    // Let the window's first expose arrive and be handled, as the show's first pump does;
    // until then FLTK would draw nothing and a change would cost nothing.
    for (int i = 0; i < 50; ++i) {
        toolkit.doEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }

    const double screenWidth = toolkit.screenWidth();
    const double colour =
        median(timeChanges(changes, [&](int i) { form->setBackColor(i % 2 == 0 ? 0x000000FF : 0x00FF0000); }));
    form->setBackColor(0);
    const double picture = median(timeChanges(changes, [&](int i) { box.setPicture(i % 2 == 0 ? poseB : poseA); }));
    const double place =
        median(timeChanges(changes, [&](int i) { box.setLeft(i % 2 == 0 ? screenWidth / 2 : screenWidth / 4); }));
    form->close();

    const platform::Desk desk = toolkit.desk();
    // The screen's density as the program took it (Xft.dpi): the screen's twips over its pixels.
    const double dotsPerInch = 1440.0 * desk.primary.width / screenWidth;
    std::printf("one drawn change over a %d x %d desk (primary %d x %d) at %.0f dpi, median of %d:\n", desk.whole.width,
                desk.whole.height, desk.primary.width, desk.primary.height, dotsPerInch, changes);
    std::printf("  %-34s %8.3f ms\n", "floor: Xlib fills the screen", floor);
    std::printf("  %-34s %8.3f ms   ratio to floor %6.2f\n", "window colour (setBackColor)", colour, colour / floor);
    std::printf("  %-34s %8.3f ms   ratio to floor %6.2f\n", "box picture (setPicture)", picture, picture / floor);
    std::printf("  %-34s %8.3f ms   ratio to floor %6.2f\n", "box place (setLeft)", place, place / floor);
    std::printf("  a flash turn's four changes, twice colour and picture: %.3f ms\n", 2 * (colour + picture));
    return 0;
}
