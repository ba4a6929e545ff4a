// Looks at an X server from outside, for the end-to-end tests:
//
//   x_probe saver        prints the server's own screen saver state: on, off or disabled
//   x_probe watch        prints the root window's children as they are created, mapped,
//                        unmapped and destroyed, and the screen saver turning on and off,
//                        one line each, until its standard input closes
//   x_probe grab FILE    writes the whole screen as a binary PPM, far faster than import
//   x_probe host WxH+X+Y RRGGBB
//                        makes a window of that size, place and colour, as a screen-saver host
//                        would hand one to the program, prints its id (0x...) once it is mapped,
//                        and keeps it until its standard input closes; meanwhile prints each
//                        change of its visibility ("visibility unobscured", "... partially
//                        obscured", "... fully obscured"), which a host such as MATE's takes
//                        for the user's return. A line "grab" on its standard input has it
//                        take the keyboard and the pointer as a host does to see the user
//                        come back, and print "grab keyboard STATUS pointer STATUS" (success,
//                        already grabbed, ...); then each key typed is printed as "key NAME".
//                        A line "grab pointer" has it take the pointer alone, as a window
//                        manager's button or a picker of windows does, and print "grab pointer
//                        STATUS"
//   x_probe keys WINDOW  prints "ready" once it listens to the keys that the server hands
//                        another client's window (0x...), then "key NAME" for each press,
//                        until its standard input closes: whether a key typed reached it at all
//   x_probe moves        prints "ready" once it listens to the pointing devices' own motion
//                        (XInput 2 raw motion), then "move DEVICE V=VALUE ..." for each, with
//                        the name of the device that moved and the valuators its motion
//                        carries (0 across, 1 down), until its standard input closes: whether a
//                        move made through a compositor reached XWayland at all
//   x_probe fills SECONDS
//                        records for that long, through the RECORD extension, every request
//                        of every client that fills a rectangle covering the whole screen,
//                        and prints each with its colour: the server hands over every
//                        request, so a fill drawn over within a microsecond is still seen
//   x_probe held         prints "grab keyboard STATUS pointer STATUS": already-grabbed while another
//                        client holds it, else not-viewable; asked on a window that is never
//                        mapped, which the server refuses any grab, so it takes neither
//   x_probe takes SECONDS
//                        holds the pointer, prints "ready", and for that long takes the keyboard
//                        and gives it back over and over, a tenth of a millisecond apart, each
//                        time at a single try, as a locker's first try is; then prints "refused
//                        N of M": how many of its tries another client's grab refused
//   x_probe cursor       prints the pointer as the server draws it now: invisible when its
//                        image has no pixel that shows (or no pixels at all), else visible
//   x_probe corners SECONDS
//                        reads the four corner pixels of the screen over and over for that
//                        long and prints them whenever they change: a whole-screen flash of a
//                        millisecond is seen, where a screenshot would take tens of them
//
// The watcher selects its events before it prints "ready", so a window that lives for a
// millisecond is still reported: the server queues the events for us whatever the window's
// lifetime.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A window may be gone by the time we ask for its name; that is no error for us.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::string_view saverState(int state) {
    switch (state) {
    case ScreenSaverOn: return "on";
    case ScreenSaverOff: return "off";
    case ScreenSaverDisabled: return "disabled";
    default: return "unknown";
    }
}

std::string queryState(Display* display) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return "unknown";
    std::string state = "unknown";
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) state = saverState(info->state);
    XFree(info);
    return state;
}

bool hasSaverExtension(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    return XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
}

std::string windowName(Display* display, Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) text = name;
    if (name != nullptr) XFree(name);
    return text;
}

int printSaver(Display* display) {
    if (!hasSaverExtension(display)) {
        std::cerr << "x_probe: the server has no MIT-SCREEN-SAVER extension\n";
        return 2;
    }
    std::cout << queryState(display) << '\n';
    return 0;
}

class Watcher {
public:
    explicit Watcher(Display* display) : display_{display}, start_{Clock::now()} {}

    int run() {
        if (!hasSaverExtension(display_)) {
            std::cerr << "x_probe: the server has no MIT-SCREEN-SAVER extension\n";
            return 2;
        }
        int errorBase = 0;
        XScreenSaverQueryExtension(display_, &saverEventBase_, &errorBase);
        const Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureNotifyMask);
        XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
        XSync(display_, False);
        line() << "ready saver=" << queryState(display_) << std::endl;

        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        for (;;) {
            drain();
            if (poll(fds, 2, -1) < 0) continue;
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[256];
                if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
            }
        }
        // Whatever the server did before our round trip is in our queue now.
        XSync(display_, False);
        drain();
        line() << "end saver=" << queryState(display_) << std::endl;
        return 0;
    }

private:
    std::ostream& line() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        return std::cout << ms << ' ';
    }

    void drain() {
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            report(event);
        }
    }

    void report(const XEvent& event) {
        char id[32];
        switch (event.type) {
        case CreateNotify:
            std::snprintf(id, sizeof id, "0x%lx", event.xcreatewindow.window);
            line() << "create " << id << ' ' << event.xcreatewindow.width << 'x' << event.xcreatewindow.height
                   << (event.xcreatewindow.override_redirect ? " override" : "") << std::endl;
            break;
        case MapNotify:
            std::snprintf(id, sizeof id, "0x%lx", event.xmap.window);
            line() << "map " << id << ' ' << windowName(display_, event.xmap.window) << std::endl;
            break;
        case UnmapNotify:
            std::snprintf(id, sizeof id, "0x%lx", event.xunmap.window);
            line() << "unmap " << id << std::endl;
            break;
        case DestroyNotify:
            std::snprintf(id, sizeof id, "0x%lx", event.xdestroywindow.window);
            line() << "destroy " << id << std::endl;
            break;
        default:
            if (event.type == saverEventBase_ + ScreenSaverNotify) {
                const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
                line() << "saver " << saverState(notify.state) << std::endl;
            }
            break;
        }
    }

    Display* display_;
    Clock::time_point start_;
    int saverEventBase_ = 0;
};

int grab(Display* display, const char* path) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::cerr << "x_probe: cannot read the screen\n";
        return 2;
    }
    const int width = attributes.width;
    const int height = attributes.height;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb[at++] = static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            rgb[at++] = static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            rgb[at++] = static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    std::ofstream out{path, std::ios::binary};
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return out ? 0 : 2;
}

unsigned long pixelAt(Display* display, Window root, int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFUL;
    XDestroyImage(image);
    return pixel;
}

int watchCorners(Display* display, double seconds) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    const int right = attributes.width - 1;
    const int bottom = attributes.height - 1;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    unsigned long last[4] = {~0UL, ~0UL, ~0UL, ~0UL};
    long reads = 0;
    while (Clock::now() < end) {
        const unsigned long now[4] = {pixelAt(display, root, 0, 0), pixelAt(display, root, right, 0),
                                      pixelAt(display, root, 0, bottom), pixelAt(display, root, right, bottom)};
        ++reads;
        if (!std::equal(std::begin(now), std::end(now), std::begin(last))) {
            std::copy(std::begin(now), std::end(now), std::begin(last));
            const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%.1f %06lx %06lx %06lx %06lx\n", ms, now[0], now[1], now[2], now[3]);
        }
    }
    std::printf("reads %ld\n", reads);
    return 0;
}

// Whole-screen fills, from the requests that the clients send: each graphics context's
// foreground as CreateGC and ChangeGC set it, and each PolyFillRectangle whose rectangle
// covers the screen. Requests are read in this machine's byte order: the clients run here.
class FillRecorder {
public:
    FillRecorder(int width, int height) : width_{width}, height_{height}, start_{Clock::now()} {}

    static void intercept(XPointer self, XRecordInterceptData* data) {
        if (data->category == XRecordFromClient)
            reinterpret_cast<FillRecorder*>(self)->request(data->data, data->data_len * 4U);
        XRecordFreeData(data);
    }

private:
    static std::uint32_t word(const unsigned char* at) {
        std::uint32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    static std::uint16_t half(const unsigned char* at) {
        std::uint16_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    void request(const unsigned char* bytes, std::size_t size) {
        if (size < 12) return;
        switch (bytes[0]) {
        case X_CreateGC:
            if (size >= 16) setForeground(word(bytes + 4), word(bytes + 12), bytes + 16, size - 16);
            break;
        case X_ChangeGC: setForeground(word(bytes + 4), word(bytes + 8), bytes + 12, size - 12); break;
        case X_PolyFillRectangle: fill(word(bytes + 8), bytes + 12, size - 12); break;
        default: break;
        }
    }

    // The values follow the mask in the order of its bits: function, plane mask, foreground.
    void setForeground(std::uint32_t gc, std::uint32_t mask, const unsigned char* values, std::size_t size) {
        if ((mask & std::uint32_t{GCForeground}) == 0) return;
        const std::size_t index = static_cast<std::size_t>(std::popcount(mask & std::uint32_t{GCForeground - 1}));
        if ((index + 1) * 4 <= size) foreground_[gc] = word(values + index * 4);
    }

    void fill(std::uint32_t gc, const unsigned char* rectangles, std::size_t size) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            const auto x = static_cast<std::int16_t>(half(rectangles + at));
            const auto y = static_cast<std::int16_t>(half(rectangles + at + 2));
            const int right = x + half(rectangles + at + 4);
            const int bottom = y + half(rectangles + at + 6);
            if (x <= 0 && y <= 0 && right >= width_ && bottom >= height_) {
                const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
                std::printf("%.1f %06x\n", ms, foreground_[gc] & 0xFFFFFFU);
                return;
            }
        }
    }

    int width_;
    int height_;
    Clock::time_point start_;
    std::map<std::uint32_t, std::uint32_t> foreground_;
};

int recordFills(Display* control, double seconds) {
    int major = 0;
    int minor = 0;
    if (XRecordQueryVersion(control, &major, &minor) == 0) {
        std::cerr << "x_probe: the server has no RECORD extension\n";
        return 2;
    }
    // The recorded data arrives on a connection of its own.
    const DisplayPtr data{XOpenDisplay(DisplayString(control))};
    if (!data) {
        std::cerr << "x_probe: cannot open a second connection\n";
        return 2;
    }
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_CreateGC;
    range->core_requests.last = X_PolyFillRectangle;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);

    XWindowAttributes root{};
    XGetWindowAttributes(control, DefaultRootWindow(control), &root);
    FillRecorder recorder{root.width, root.height};
    if (XRecordEnableContextAsync(data.get(), context, FillRecorder::intercept,
                                  reinterpret_cast<XPointer>(&recorder)) == 0) {
        std::cerr << "x_probe: cannot start recording\n";
        return 2;
    }
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    pollfd fd{ConnectionNumber(data.get()), POLLIN, 0};
    while (Clock::now() < end) {
        poll(&fd, 1, 50);
        XRecordProcessReplies(data.get());
    }
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);
    XRecordProcessReplies(data.get());
    std::fflush(stdout);
    return 0;
}

// The server's current cursor image, whichever window set it: a pointer hidden by a blank
// cursor has pixels whose alpha is all zero.
int printCursor(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(display, &eventBase, &errorBase) == 0) {
        std::cerr << "x_probe: the server has no XFIXES extension\n";
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        std::cerr << "x_probe: cannot read the cursor image\n";
        return 2;
    }
    const std::size_t count = std::size_t{image->width} * std::size_t{image->height};
    // Each pixel is ARGB in the low 32 bits of an unsigned long.
    const bool shows = std::any_of(image->pixels, image->pixels + count,
                                   [](unsigned long pixel) { return (pixel >> 24U & 0xFFU) != 0; });
    std::cout << (shows ? "visible " : "invisible ") << image->width << 'x' << image->height << '\n';
    XFree(image);
    return 0;
}

std::string_view visibility(int state) {
    switch (state) {
    case VisibilityUnobscured: return "unobscured";
    case VisibilityPartiallyObscured: return "partially obscured";
    case VisibilityFullyObscured: return "fully obscured";
    default: return "unknown";
    }
}

const char* grabStatus(int status) {
    switch (status) {
    case GrabSuccess: return "success";
    case AlreadyGrabbed: return "already-grabbed";
    case GrabInvalidTime: return "invalid-time";
    case GrabNotViewable: return "not-viewable";
    case GrabFrozen: return "frozen";
    default: return "unknown";
    }
}

int grabPointer(Display* display, Window window) {
    return XGrabPointer(display, window, False, ButtonPressMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                        None, CurrentTime);
}

// What a host does to see the user come back: the whole keyboard and pointer on its window.
// Another client's grab makes either fail.
void grabInput(Display* display, Window window) {
    const int keyboard = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer = grabPointer(display, window);
    std::cout << "grab keyboard " << grabStatus(keyboard) << " pointer " << grabStatus(pointer) << std::endl;
}

int printHeld(Display* display) {
    XSetWindowAttributes none{};
    const Window unmapped =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);
    grabInput(display, unmapped);
    return 0;
}

int takeKeyboardOverAndOver(Display* display, double seconds) {
    const Window root = DefaultRootWindow(display);
    const int pointer =
        XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer != GrabSuccess) {
        std::cout << "pointer " << grabStatus(pointer) << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    long tries = 0;
    long refused = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        ++tries;
        if (XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) ++refused;
        XUngrabKeyboard(display, CurrentTime);
        // Left free most of the time, as before a locker comes: a question that took the
        // keyboard for a moment would then get it, and the next try would be refused.
        XSync(display, False);
        usleep(100);
    }
    XSync(display, False);
    std::cout << "refused " << refused << " of " << tries << std::endl;
    return 0;
}

// The XInput extension's opcode, once the probe listens to raw motion.
int inputOpcode = 0;

std::string deviceName(Display* display, int id) {
    int count = 0;
    const std::unique_ptr<XIDeviceInfo, decltype(&XIFreeDeviceInfo)> device{XIQueryDevice(display, id, &count),
                                                                            &XIFreeDeviceInfo};
    return device && count > 0 ? device->name : "unknown";
}

// The valuators a raw motion carries, as " VALUATOR=VALUE" each (0 across, 1 down).
std::string rawValues(const XIRawEvent& raw) {
    std::ostringstream text;
    const double* value = raw.raw_values;
    for (int valuator = 0; valuator < raw.valuators.mask_len * 8; ++valuator) {
        if (XIMaskIsSet(raw.valuators.mask, valuator)) text << ' ' << valuator << '=' << *value++;
    }
    return text.str();
}

void printWindowEvents(Display* display) {
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == VisibilityNotify) {
            std::cout << "visibility " << visibility(event.xvisibility.state) << std::endl;
        } else if (event.type == KeyPress) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::cout << "key " << (name != nullptr ? name : "unknown") << std::endl;
        } else if (event.type == GenericEvent && event.xcookie.extension == inputOpcode &&
                   XGetEventData(display, &event.xcookie) != 0) {
            const auto& raw = *static_cast<const XIRawEvent*>(event.xcookie.data);
            const std::string values = rawValues(raw);
            const int source = raw.sourceid;
            XFreeEventData(display, &event.xcookie);
            std::cout << "move " << deviceName(display, source) << values << std::endl;
        }
    }
}

// Serves a window until its standard input closes: its events as they come, "grab" lines
// as they are read.
void serveWindowUntilStdinCloses(Display* display, Window window) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    for (;;) {
        printWindowEvents(display);
        if (poll(fds, 2, -1) < 0) continue;
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            input.append(buffer, static_cast<std::size_t>(got));
            for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                const std::string_view line = std::string_view{input}.substr(0, end);
                if (line == "grab") grabInput(display, window);
                if (line == "grab pointer") {
                    std::cout << "grab pointer " << grabStatus(grabPointer(display, window)) << std::endl;
                }
                input.erase(0, end + 1);
            }
        }
    }
    // Whatever the server did before this round trip is in the queue now.
    XSync(display, False);
    printWindowEvents(display);
}

int hostWindow(Display* display, const char* geometry, const char* colour) {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    if ((XParseGeometry(geometry, &x, &y, &width, &height) & (WidthValue | HeightValue)) !=
        (WidthValue | HeightValue)) {
        std::cerr << "x_probe: a geometry is WxH+X+Y, not " << geometry << '\n';
        return 2;
    }
    const unsigned long pixel = std::stoul(colour, nullptr, 16);
    const Window root = DefaultRootWindow(display);
    // Override-redirect: it stands where it is put, with or without a window manager.
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel;
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, root, x, y, width, height, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask);
    XMapWindow(display, window);
    for (XEvent event{}; event.type != MapNotify;) XNextEvent(display, &event);
    // Its visibility as it came up is no change; only what follows is.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
    }
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    serveWindowUntilStdinCloses(display, window);
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

int watchKeys(Display* display, const char* id) {
    const Window window = std::stoul(id, nullptr, 0);
    XSelectInput(display, window, KeyPressMask);
    XSync(display, False);
    std::cout << "ready" << std::endl;
    serveWindowUntilStdinCloses(display, window);
    return 0;
}

int watchMoves(Display* display) {
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 0;
    if (XQueryExtension(display, "XInputExtension", &inputOpcode, &firstEvent, &firstError) == 0 ||
        XIQueryVersion(display, &major, &minor) != Success) {
        std::cerr << "x_probe: the server has no XInput 2\n";
        return 2;
    }
    unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = sizeof bits, .mask = bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::cout << "ready" << std::endl;
    serveWindowUntilStdinCloses(display, DefaultRootWindow(display));
    return 0;
}

int usage() {
    std::cerr << "usage: x_probe saver | watch | grab FILE | host WxH+X+Y RRGGBB | corners SECONDS | fills SECONDS | "
                 "cursor | held | takes SECONDS | keys WINDOW | moves\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    DisplayPtr display{XOpenDisplay(nullptr)};
    if (!display) {
        std::cerr << "x_probe: cannot open the display\n";
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    if (command == "saver") return printSaver(display.get());
    if (command == "cursor") return printCursor(display.get());
    if (command == "held") return printHeld(display.get());
    if (command == "takes" && argc == 3) return takeKeyboardOverAndOver(display.get(), std::stod(argv[2]));
    if (command == "watch") return Watcher{display.get()}.run();
    if (command == "grab" && argc == 3) return grab(display.get(), argv[2]);
    if (command == "host" && argc == 4) return hostWindow(display.get(), argv[2], argv[3]);
    if (command == "fills" && argc == 3) return recordFills(display.get(), std::stod(argv[2]));
    if (command == "keys" && argc == 3) return watchKeys(display.get(), argv[2]);
    if (command == "moves") return watchMoves(display.get());
    if (command == "corners" && argc == 3) return watchCorners(display.get(), std::stod(argv[2]));
    return usage();
}
