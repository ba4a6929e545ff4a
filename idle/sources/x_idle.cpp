// The X server's idle time. MIT-SCREEN-SAVER tells how long the seat has been without input;
// a timer wakes the watcher when the rest of the armed time has passed, and only then is the
// server asked again. Once idle, XInput 2's raw events on the root window tell the first input,
// and are turned off again at once. Nothing wakes the watcher while it waits but these, and the
// server's word that its own saver has come on or gone, or that DPMS has turned the screens off
// or on again: the desk is away while either holds. Before a show, it asks whether another
// client holds the keyboard or the pointer, as every X screen locker does.
//
// The xcb libraries are loaded when this source is opened, not linked: linked, they would be
// loaded, relocated and kept resident all day on every desktop, Wayland's too.
#include <X11/X.h>    // Time, which the DPMS protocol header uses
#include <X11/Xmd.h>  // and its wire types
#include <X11/extensions/dpmsconst.h>
#include <X11/extensions/dpmsproto.h>
#include <dlfcn.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "idle/idle_source.h"

namespace idle {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The xcb functions used here (the declarations only come from the headers).
struct Xcb {
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) connectionHasError;
    decltype(&xcb_disconnect) disconnect;
    decltype(&xcb_get_file_descriptor) getFileDescriptor;
    decltype(&xcb_flush) flush;
    decltype(&xcb_poll_for_event) pollForEvent;
    decltype(&xcb_poll_for_queued_event) pollForQueuedEvent;
    decltype(&xcb_get_extension_data) getExtensionData;
    decltype(&xcb_get_setup) getSetup;
    decltype(&xcb_setup_roots_iterator) setupRootsIterator;
    decltype(&xcb_screen_next) screenNext;
    decltype(&xcb_query_extension) queryExtension;
    decltype(&xcb_query_extension_reply) queryExtensionReply;
    decltype(&xcb_send_request) sendRequest;
    decltype(&xcb_wait_for_reply) waitForReply;
    decltype(&xcb_generate_id) generateId;
    decltype(&xcb_create_window) createWindow;
    decltype(&xcb_grab_keyboard) grabKeyboard;
    decltype(&xcb_grab_keyboard_reply) grabKeyboardReply;
    decltype(&xcb_grab_pointer) grabPointer;
    decltype(&xcb_grab_pointer_reply) grabPointerReply;
    decltype(&xcb_ungrab_keyboard) ungrabKeyboard;
    decltype(&xcb_ungrab_pointer) ungrabPointer;
    xcb_extension_t* screensaverId;
    decltype(&xcb_screensaver_query_info) queryInfo;
    decltype(&xcb_screensaver_query_info_reply) queryInfoReply;
    decltype(&xcb_screensaver_select_input) saverSelectInput;
    xcb_extension_t* inputId;
    decltype(&xcb_input_xi_query_version) queryVersion;
    decltype(&xcb_input_xi_query_version_reply) queryVersionReply;
    decltype(&xcb_input_xi_select_events) selectEvents;
};

template <typename Symbol>
bool resolve(void* library, const char* name, Symbol& symbol) {
    symbol = library != nullptr ? reinterpret_cast<Symbol>(dlsym(library, name)) : nullptr;
    return symbol != nullptr;
}

// Never closed: the source uses them until the program ends.
std::optional<Xcb> loadXcb() {
    void* core = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    void* saver = dlopen("libxcb-screensaver.so.0", RTLD_LAZY | RTLD_LOCAL);
    void* input = dlopen("libxcb-xinput.so.0", RTLD_LAZY | RTLD_LOCAL);
    Xcb x{};
    const bool found =
        resolve(core, "xcb_connect", x.connect) && resolve(core, "xcb_connection_has_error", x.connectionHasError) &&
        resolve(core, "xcb_disconnect", x.disconnect) &&
        resolve(core, "xcb_get_file_descriptor", x.getFileDescriptor) && resolve(core, "xcb_flush", x.flush) &&
        resolve(core, "xcb_poll_for_event", x.pollForEvent) &&
        resolve(core, "xcb_poll_for_queued_event", x.pollForQueuedEvent) &&
        resolve(core, "xcb_get_extension_data", x.getExtensionData) && resolve(core, "xcb_get_setup", x.getSetup) &&
        resolve(core, "xcb_setup_roots_iterator", x.setupRootsIterator) &&
        resolve(core, "xcb_screen_next", x.screenNext) && resolve(core, "xcb_query_extension", x.queryExtension) &&
        resolve(core, "xcb_query_extension_reply", x.queryExtensionReply) &&
        resolve(core, "xcb_send_request", x.sendRequest) && resolve(core, "xcb_wait_for_reply", x.waitForReply) &&
        resolve(core, "xcb_generate_id", x.generateId) && resolve(core, "xcb_create_window", x.createWindow) &&
        resolve(core, "xcb_grab_keyboard", x.grabKeyboard) &&
        resolve(core, "xcb_grab_keyboard_reply", x.grabKeyboardReply) &&
        resolve(core, "xcb_grab_pointer", x.grabPointer) &&
        resolve(core, "xcb_grab_pointer_reply", x.grabPointerReply) &&
        resolve(core, "xcb_ungrab_keyboard", x.ungrabKeyboard) &&
        resolve(core, "xcb_ungrab_pointer", x.ungrabPointer) && resolve(saver, "xcb_screensaver_id", x.screensaverId) &&
        resolve(saver, "xcb_screensaver_query_info", x.queryInfo) &&
        resolve(saver, "xcb_screensaver_query_info_reply", x.queryInfoReply) &&
        resolve(saver, "xcb_screensaver_select_input", x.saverSelectInput) &&
        resolve(input, "xcb_input_id", x.inputId) && resolve(input, "xcb_input_xi_query_version", x.queryVersion) &&
        resolve(input, "xcb_input_xi_query_version_reply", x.queryVersionReply) &&
        resolve(input, "xcb_input_xi_select_events", x.selectEvents);
    if (!found) return std::nullopt;
    return x;
}

struct ConnectionCloser {
    const Xcb* x;
    void operator()(xcb_connection_t* connection) const { x->disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// A reply that xcb allocated.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>{reply, &std::free};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_{fd} {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// DPMS: whether the screens are on, and its InfoNotify event (DPMS 1.2) when that changes. The
// xcb-dpms of this release does not know the event's request, so both requests are written
// here. Without the extension (Xvfb, XWayland) the screens count as on.
class Dpms {
public:
    Dpms(const Xcb& x, xcb_connection_t* connection) : x_{x}, connection_{connection} {
        constexpr std::string_view name{DPMSExtensionName};
        const auto reply = own(x_.queryExtensionReply(
            connection_, x_.queryExtension(connection_, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr));
        if (reply && reply->present != 0) opcode_ = reply->major_opcode;
    }

    // Asks for InfoNotify; a server older than DPMS 1.2 answers with an error, which is dropped.
    void listen() {
        if (opcode_ == 0) return;
        xDPMSSelectInputReq request{opcode_, X_DPMSSelectInput, 0, DPMSInfoNotifyMask};
        send(&request, sizeof request, true);
    }

    [[nodiscard]] bool screensOff() {
        if (opcode_ == 0) return false;
        xDPMSInfoReq request{opcode_, X_DPMSInfo, 0};
        const unsigned int sequence = send(&request, sizeof request, false);
        if (sequence == 0) return false;
        const Owned<void> reply{x_.waitForReply(connection_, sequence, nullptr), &std::free};
        if (!reply) return false;
        const auto& info = *static_cast<const xDPMSInfoReply*>(reply.get());
        return off(info.state, info.power_level);
    }

    // The screens' state in an InfoNotify event; nullopt for any other event.
    [[nodiscard]] std::optional<bool> screensOffIn(const xcb_generic_event_t& event) const {
        if (opcode_ == 0 || (event.response_type & 0x7f) != XCB_GE_GENERIC) return std::nullopt;
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.extension != opcode_ || generic.event_type != DPMSInfoNotify) return std::nullopt;
        InfoNotify notify{};
        std::memcpy(&notify, &event, sizeof notify);
        return off(notify.state, notify.powerLevel);
    }

private:
    // InfoNotify's first fields as the wire has them. The protocol header's event holds a Time,
    // which is 64 bits wide in a client's build: read through it, the level and the state came
    // from 8 bytes further on, and screens turned off read as on.
    struct InfoNotify {
        std::uint8_t type;
        std::uint8_t extension;
        std::uint16_t sequence;
        std::uint32_t length;
        std::uint16_t kind;
        std::uint16_t pad;
        std::uint32_t timestamp;
        std::uint16_t powerLevel;
        std::uint8_t state;
    };
    static_assert(offsetof(InfoNotify, powerLevel) == 16 && offsetof(InfoNotify, state) == 18);

    static bool off(BOOL enabled, CARD16 level) { return enabled != 0 && level != DPMSModeOn; }

    unsigned int send(void* request, std::size_t size, bool isVoid) {
        // xcb writes the length and uses the two parts before the request for its own header.
        std::array<iovec, 3> parts{};
        parts[2] = iovec{request, size};
        const xcb_protocol_request_t kind{1, nullptr, opcode_, static_cast<std::uint8_t>(isVoid ? 1 : 0)};
        return x_.sendRequest(connection_, 0, parts.data() + 2, &kind);
    }

    const Xcb& x_;
    xcb_connection_t* const connection_;
    std::uint8_t opcode_ = 0;
};

// Whether another client holds the keyboard or the pointer, asked without ever taking either: the
// grab is asked for on a window of ours that is never mapped. The X server answers
// AlreadyGrabbed while another client holds the device, before it looks at the window, and
// GrabNotViewable otherwise, so a locker that grabs at the same moment always gets its grab.
class GrabProbe {
public:
    GrabProbe(const Xcb& x, xcb_connection_t* connection, xcb_window_t root)
        : x_{x}, connection_{connection}, window_{x_.generateId(connection_)} {
        x_.createWindow(connection_, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                        0, nullptr);
    }

    [[nodiscard]] bool takenElsewhere() {
        // Both asked, then both answers read: one round trip.
        const auto keyboard =
            x_.grabKeyboard(connection_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const auto pointer = x_.grabPointer(connection_, 0, window_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                            XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        const auto keyboardReply = own(x_.grabKeyboardReply(connection_, keyboard, nullptr));
        const auto pointerReply = own(x_.grabPointerReply(connection_, pointer, nullptr));
        // A server that grants a grab on an unmapped window gets it back at once.
        if (keyboardReply && keyboardReply->status == XCB_GRAB_STATUS_SUCCESS) {
            x_.ungrabKeyboard(connection_, XCB_CURRENT_TIME);
        }
        if (pointerReply && pointerReply->status == XCB_GRAB_STATUS_SUCCESS) {
            x_.ungrabPointer(connection_, XCB_CURRENT_TIME);
        }
        x_.flush(connection_);
        return (keyboardReply && keyboardReply->status == XCB_GRAB_STATUS_ALREADY_GRABBED) ||
               (pointerReply && pointerReply->status == XCB_GRAB_STATUS_ALREADY_GRABBED);
    }

private:
    const Xcb& x_;
    xcb_connection_t* const connection_;
    const xcb_window_t window_;
};

class XIdle final : public IdleSource {
public:
    XIdle(const Xcb& x, Connection connection, xcb_window_t root, std::uint8_t inputOpcode, std::uint8_t saverEvent,
          IdleEvents& events)
        : x_{x},
          connection_{std::move(connection)},
          root_{root},
          inputOpcode_{inputOpcode},
          saverEvent_{saverEvent},
          events_{events},
          dpms_{x_, connection_.get()},
          grabProbe_{x_, connection_.get(), root_},
          timer_{timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)},
          epoll_{epoll_create1(EPOLL_CLOEXEC)} {
        add(x_.getFileDescriptor(connection_.get()));
        add(timer_.get());
        x_.saverSelectInput(connection_.get(), root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        dpms_.listen();
    }

    [[nodiscard]] bool usable() const { return timer_.get() >= 0 && epoll_.get() >= 0; }

    std::string_view name() const override { return "the X server's idle time"; }

    void arm(std::chrono::milliseconds after) override {
        after_ = after;
        countFrom(Clock::now());
    }

    int descriptor() const override { return epoll_.get(); }

    std::optional<std::chrono::milliseconds> idleTime() override {
        const Info info = queryInfo();
        if (!info) return std::nullopt;
        return std::chrono::milliseconds{info->ms_since_user_input};
    }

    bool inputTakenElsewhere() override { return grabProbe_.takenElsewhere(); }

    short prepare() override {
        if (!screensTold_) tellScreens();
        // Events that a reply read ahead wait in xcb's queue, not on the socket.
        handleEvents(x_.pollForQueuedEvent(connection_.get()));
        x_.flush(connection_.get());
        return POLLIN;
    }

    bool dispatch(short /*revents*/) override {
        std::uint64_t expirations = 0;
        if (read(timer_.get(), &expirations, sizeof expirations) > 0 && !idle_) check();
        handleEvents(x_.pollForEvent(connection_.get()));
        return x_.connectionHasError(connection_.get()) == 0;
    }

private:
    void add(int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event);
    }

    // What the screens are now, told once the watcher runs; events tell each change after it.
    void tellScreens() {
        screensTold_ = true;
        const Info info = queryInfo();
        if (info) tellSaver(info->state);
        events_.awayChanged(screensOff, dpms_.screensOff());
    }

    void tellSaver(std::uint8_t state) {
        events_.awayChanged(saverOn, state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE);
    }

    void countFrom(Clock::time_point start) {
        idle_ = false;
        countedFrom_ = start;
        watchInput(false);
        check();
    }

    // How long the seat has been without input, counted from the armed time at the earliest.
    using Info = Owned<xcb_screensaver_query_info_reply_t>;

    Info queryInfo() {
        return own(x_.queryInfoReply(connection_.get(), x_.queryInfo(connection_.get(), root_), nullptr));
    }

    std::chrono::milliseconds withoutInput(const Info& info) const {
        const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - countedFrom_);
        if (!info) return 0ms;
        return std::min(sinceStart, std::chrono::milliseconds{info->ms_since_user_input});
    }

    void check() {
        const Info info = queryInfo();
        // The server's saver switched off (`xset s off`, as xdg-screensaver suspend does for a
        // player) holds the show off as well. The server tells nobody of that change, so it is
        // read here, at the end of each count: once it is on again, the watcher counts anew.
        const bool switchedOff = info && info->state == XCB_SCREENSAVER_STATE_DISABLED;
        if (switchedOff != saverSwitchedOff_) {
            saverSwitchedOff_ = switchedOff;
            events_.awayChanged(saverOff, switchedOff);
            if (!switchedOff) return;
        }
        if (switchedOff) {
            setTimer(after_);
            return;
        }
        const auto idleFor = withoutInput(info);
        if (idleFor < after_) {
            setTimer(after_ - idleFor);
            return;
        }
        idle_ = true;
        watchInput(true);
        events_.idleNow();
    }

    void setTimer(std::chrono::milliseconds left) {
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(left.count() / 1000);
        due.it_value.tv_nsec = static_cast<long>(left.count() % 1000) * 1000000;
        timerfd_settime(timer_.get(), 0, &due, nullptr);
    }

    // Raw key, button and motion events of every device, delivered whatever holds a grab.
    void watchInput(bool on) {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    on ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                       XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION}
                       : 0U};
        x_.selectEvents(connection_.get(), root_, 1, &selection.head);
    }

    void handleEvents(xcb_generic_event_t* first) {
        for (auto event = own(first); event; event = own(x_.pollForEvent(connection_.get()))) {
            if ((event->response_type & 0x7f) == saverEvent_ + XCB_SCREENSAVER_NOTIFY) {
                tellSaver(reinterpret_cast<const xcb_screensaver_notify_event_t*>(event.get())->state);
                continue;
            }
            if (const auto off = dpms_.screensOffIn(*event)) {
                events_.awayChanged(screensOff, *off);
                continue;
            }
            const bool input = (event->response_type & 0x7f) == XCB_GE_GENERIC &&
                               reinterpret_cast<xcb_ge_generic_event_t*>(event.get())->extension == inputOpcode_;
            if (input && idle_) {
                countFrom(Clock::now());
                events_.backNow();
            }
        }
    }

    const Xcb& x_;
    Connection connection_;
    const xcb_window_t root_;
    static constexpr std::string_view saverOn = "the X server's saver is on";
    static constexpr std::string_view screensOff = "DPMS has turned the screens off";
    static constexpr std::string_view saverOff = "the X server's saver is switched off";

    const std::uint8_t inputOpcode_;
    const std::uint8_t saverEvent_;
    IdleEvents& events_;
    Dpms dpms_;
    GrabProbe grabProbe_;
    Descriptor timer_;
    Descriptor epoll_;
    std::chrono::milliseconds after_{0};
    Clock::time_point countedFrom_;
    bool idle_ = false;
    bool screensTold_ = false;
    bool saverSwitchedOff_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> openXIdle(IdleEvents& events, std::string& missing) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        missing = "no X server (DISPLAY is not set)";
        return nullptr;
    }
    static const std::optional<Xcb> loaded = loadXcb();
    if (!loaded) {
        missing = "no xcb libraries for the X server's idle time (libxcb-screensaver0, libxcb-xinput0)";
        return nullptr;
    }
    const Xcb& x = *loaded;
    int screenNumber = 0;
    Connection connection{x.connect(nullptr, &screenNumber), ConnectionCloser{&x}};
    if (x.connectionHasError(connection.get()) != 0) {
        missing = std::string{"cannot reach the X server "} + display;
        return nullptr;
    }
    xcb_connection_t* const c = connection.get();
    const xcb_query_extension_reply_t* saver = x.getExtensionData(c, x.screensaverId);
    if (saver == nullptr || saver->present == 0) {
        missing = "the X server lacks the MIT-SCREEN-SAVER extension";
        return nullptr;
    }
    const xcb_query_extension_reply_t* input = x.getExtensionData(c, x.inputId);
    const auto version = own(x.queryVersionReply(c, x.queryVersion(c, 2, 2), nullptr));
    if (input == nullptr || input->present == 0 || !version || version->major_version < 2) {
        missing = "the X server lacks XInput 2";
        return nullptr;
    }
    xcb_screen_iterator_t screens = x.setupRootsIterator(x.getSetup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) x.screenNext(&screens);
    const xcb_window_t root = screens.data->root;
    auto source =
        std::make_unique<XIdle>(x, std::move(connection), root, input->major_opcode, saver->first_event, events);
    if (!source->usable()) {
        missing = "no timer for the X server's idle time";
        return nullptr;
    }
    return source;
}

}  // namespace idle
