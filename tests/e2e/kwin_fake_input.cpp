// A keyboard and a pointer on KWin, through its org_kde_kwin_fake_input (offered to any client
// only when KWin runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1), for the end-to-end tests: the
// input goes through the compositor as a user's would, to the window it chooses. It speaks
// wayland_input's language, one command a line on standard input, answered "ok" once the
// compositor has taken it:
//
//   key CODE        presses and releases a key (a Linux input code: 57 is the space bar)
//   click CODE      presses and releases a pointer button (272 is the left one)
//   move DX DY      moves the pointer by that many pixels
//   place X Y       puts the pointer at that place of the desk, as an absolute pointer does
//                   (a virtual machine's tablet, a remote desktop)
//   touch X Y       touches the screen at that place and lifts the finger again
//
// It prints "ready" once the compositor has taken its reason for asking.
#include <wayland-client.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "fake-input-client-protocol.h"
#include "idle/sources/wayland_handles.h"

namespace {

using idle::wayland::Display;
using idle::wayland::Owned;
using idle::wayland::Registry;

using FakeInput = Owned<org_kde_kwin_fake_input, org_kde_kwin_fake_input_destroy>;

// keyboard_key came in version 4.
constexpr std::uint32_t keyboardVersion = 4;
constexpr std::uint32_t released = 0;
constexpr std::uint32_t pressed = 1;

void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto& fakeInput = *static_cast<FakeInput*>(data);
    if (std::string_view{interface} == org_kde_kwin_fake_input_interface.name && version >= keyboardVersion) {
        fakeInput.reset(static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, keyboardVersion)));
    }
}

void withdraw(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener{announce, withdraw};

// Carries out one command line; false if it is not one.
bool carryOut(org_kde_kwin_fake_input& input, const std::string& line) {
    std::istringstream words{line};
    std::string command;
    words >> command;
    if (command == "key" || command == "click") {
        std::uint32_t code = 0;
        if (!(words >> code)) return false;
        const auto press = command == "key" ? org_kde_kwin_fake_input_keyboard_key : org_kde_kwin_fake_input_button;
        press(&input, code, pressed);
        press(&input, code, released);
        return true;
    }
    if (command == "move") {
        int dx = 0;
        int dy = 0;
        if (!(words >> dx >> dy)) return false;
        org_kde_kwin_fake_input_pointer_motion(&input, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
        return true;
    }
    if (command == "place" || command == "touch") {
        int x = 0;
        int y = 0;
        if (!(words >> x >> y)) return false;
        if (command == "place") {
            org_kde_kwin_fake_input_pointer_motion_absolute(&input, wl_fixed_from_int(x), wl_fixed_from_int(y));
            return true;
        }
        constexpr std::uint32_t finger = 0;
        org_kde_kwin_fake_input_touch_down(&input, finger, wl_fixed_from_int(x), wl_fixed_from_int(y));
        org_kde_kwin_fake_input_touch_frame(&input);
        org_kde_kwin_fake_input_touch_up(&input, finger);
        org_kde_kwin_fake_input_touch_frame(&input);
        return true;
    }
    return false;
}

int run() {
    const Display display{wl_display_connect(nullptr)};
    if (!display) {
        std::cout << "error no Wayland display" << std::endl;
        return 1;
    }
    FakeInput input;
    const Registry registry{wl_display_get_registry(display.get())};
    wl_registry_add_listener(registry.get(), &registryListener, &input);
    wl_display_roundtrip(display.get());
    if (!input) {
        std::cout << "error the compositor offers no org_kde_kwin_fake_input of version 4" << std::endl;
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input.get(), "lumitrox tests", "a user's keys and pointer, for the tests");
    if (wl_display_roundtrip(display.get()) < 0) {
        std::cout << "error the compositor refused" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const bool known = carryOut(*input, line);
        if (wl_display_roundtrip(display.get()) < 0) {
            std::cout << "error the compositor went away" << std::endl;
            return 1;
        }
        std::cout << (known ? "ok" : "error not a command: " + line) << std::endl;
    }
    return 0;
}

}  // namespace

int main() { return run(); }
