// A keyboard and a pointer on a Wayland compositor, made once and held for the whole run, for
// the end-to-end tests on sway: the user's own devices stay plugged in too, so the first key
// after a device appears is what the tests must not depend on. It reads one command a line on
// standard input and answers "ok" once the compositor has taken it (or "error ..." and goes on):
//
//   key CODE        presses and releases a key (a Linux input code: 57 is the space bar)
//   click CODE      presses and releases a pointer button (272 is the left one)
//   move DX DY      moves the pointer by that many pixels
//   to X Y W H      puts the pointer at X, Y of the whole layout of outputs, W by H pixels
//
// It prints "ready" once both devices exist. The compositor's protocols for them are not in
// Debian's protocol packages, so their few requests are described here, as the protocol
// scanner would write them: zwp_virtual_keyboard_v1 and zwlr_virtual_pointer_v1.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

// ---- The two protocols, request by request -------------------------------------------------

extern const wl_interface virtualKeyboardInterface;
extern const wl_interface virtualPointerInterface;

const wl_interface* keyboardCreateTypes[] = {&wl_seat_interface, &virtualKeyboardInterface};
const wl_interface* pointerCreateTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message keyboardManagerRequests[] = {{"create_virtual_keyboard", "on", keyboardCreateTypes}};
const wl_interface keyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                               keyboardManagerRequests,           0, nullptr};

// Opcodes of zwp_virtual_keyboard_v1.
enum KeyboardRequest : std::uint32_t { Keymap = 0, Key = 1, DestroyKeyboard = 3 };
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface virtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};

const wl_message pointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", pointerCreateTypes},
    {"destroy", "", noTypes},
};
const wl_interface pointerManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, pointerManagerRequests, 0, nullptr};

// Opcodes of zwlr_virtual_pointer_v1 (version 1).
enum PointerRequest : std::uint32_t { Motion = 0, MotionAbsolute = 1, Button = 2, Frame = 4, DestroyPointer = 8 };
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

constexpr std::uint32_t keymapFormatXkbV1 = 1;
constexpr std::uint32_t released = 0;
constexpr std::uint32_t pressed = 1;

// ---- Owning handles ---------------------------------------------------------------------------

struct DisplayDisconnect {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct ProxyDestroy {
    void operator()(wl_proxy* proxy) const { wl_proxy_destroy(proxy); }
};
struct XkbContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Display = std::unique_ptr<wl_display, DisplayDisconnect>;
using Proxy = std::unique_ptr<wl_proxy, ProxyDestroy>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_{fd} {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// ---- The compositor's globals -------------------------------------------------------------------

struct Globals {
    Proxy seat;
    Proxy keyboardManager;
    Proxy pointerManager;
};

Proxy bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface) {
    return Proxy{static_cast<wl_proxy*>(wl_registry_bind(registry, name, &interface, 1))};
}

void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t /*version*/) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string_view which{interface};
    if (which == wl_seat_interface.name && !globals.seat) globals.seat = bind(registry, name, wl_seat_interface);
    if (which == keyboardManagerInterface.name)
        globals.keyboardManager = bind(registry, name, keyboardManagerInterface);
    if (which == pointerManagerInterface.name) globals.pointerManager = bind(registry, name, pointerManagerInterface);
}

void withdraw(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener{announce, withdraw};

// ---- The devices --------------------------------------------------------------------------------

std::uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

// The compositor's default keymap (from XKB_DEFAULT_* or "us"), as text in a sealed-off file.
FileDescriptor keymapFile(std::uint32_t& size) {
    const std::unique_ptr<xkb_context, XkbContextUnref> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    if (!context) return FileDescriptor{-1};
    const std::unique_ptr<xkb_keymap, XkbKeymapUnref> keymap{
        xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)};
    if (!keymap) return FileDescriptor{-1};
    const std::unique_ptr<char, decltype(&std::free)> text{
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free};
    const std::string_view keymapText{text.get()};
    FileDescriptor file{memfd_create("keymap", MFD_CLOEXEC)};
    size = static_cast<std::uint32_t>(keymapText.size() + 1);  // the compositor reads the closing zero too
    if (file.get() < 0 || write(file.get(), text.get(), size) != static_cast<ssize_t>(size)) return FileDescriptor{-1};
    return file;
}

class Devices {
public:
    Devices(wl_display& display, const Globals& globals) : display_{display} {
        keyboard_.reset(wl_proxy_marshal_constructor(globals.keyboardManager.get(), 0, &virtualKeyboardInterface,
                                                     globals.seat.get(), nullptr));
        pointer_.reset(wl_proxy_marshal_constructor(globals.pointerManager.get(), 0, &virtualPointerInterface,
                                                    globals.seat.get(), nullptr));
        std::uint32_t size = 0;
        const FileDescriptor keymap = keymapFile(size);
        if (keymap.get() >= 0) wl_proxy_marshal(keyboard_.get(), Keymap, keymapFormatXkbV1, keymap.get(), size);
        hasKeymap_ = keymap.get() >= 0;
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;
    ~Devices() {
        wl_proxy_marshal(keyboard_.get(), DestroyKeyboard);
        wl_proxy_marshal(pointer_.get(), DestroyPointer);
        wl_display_roundtrip(&display_);
    }

    bool ready() { return hasKeymap_ && wl_display_roundtrip(&display_) >= 0; }

    void key(std::uint32_t code) {
        wl_proxy_marshal(keyboard_.get(), Key, nowMs(), code, pressed);
        wl_proxy_marshal(keyboard_.get(), Key, nowMs(), code, released);
    }

    void click(std::uint32_t button) {
        wl_proxy_marshal(pointer_.get(), Button, nowMs(), button, pressed);
        wl_proxy_marshal(pointer_.get(), Frame);
        wl_proxy_marshal(pointer_.get(), Button, nowMs(), button, released);
        wl_proxy_marshal(pointer_.get(), Frame);
    }

    void move(int dx, int dy) {
        wl_proxy_marshal(pointer_.get(), Motion, nowMs(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
        wl_proxy_marshal(pointer_.get(), Frame);
    }

    void moveTo(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
        wl_proxy_marshal(pointer_.get(), MotionAbsolute, nowMs(), x, y, width, height);
        wl_proxy_marshal(pointer_.get(), Frame);
    }

private:
    wl_display& display_;
    Proxy keyboard_;
    Proxy pointer_;
    bool hasKeymap_ = false;
};

// Carries out one command line; false if it is not one.
bool carryOut(Devices& devices, const std::string& line) {
    std::istringstream words{line};
    std::string command;
    words >> command;
    if (command == "key" || command == "click") {
        std::uint32_t code = 0;
        if (!(words >> code)) return false;
        command == "key" ? devices.key(code) : devices.click(code);
        return true;
    }
    if (command == "move") {
        int dx = 0;
        int dy = 0;
        if (!(words >> dx >> dy)) return false;
        devices.move(dx, dy);
        return true;
    }
    if (command == "to") {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!(words >> x >> y >> width >> height) || x >= width || y >= height) return false;
        devices.moveTo(x, y, width, height);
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
    Globals globals;
    const Proxy registry{reinterpret_cast<wl_proxy*>(wl_display_get_registry(display.get()))};
    wl_registry_add_listener(reinterpret_cast<wl_registry*>(registry.get()), &registryListener, &globals);
    wl_display_roundtrip(display.get());
    if (!globals.seat || !globals.keyboardManager || !globals.pointerManager) {
        std::cout << "error the compositor offers no seat, virtual keyboard or virtual pointer" << std::endl;
        return 1;
    }
    Devices devices{*display, globals};
    if (!devices.ready()) {
        std::cout << "error the devices were not made" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const bool known = carryOut(devices, line);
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
