#include "platform/fltk/x11/device_motion.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::fltk {
namespace {

// One system handler for every window's watch: FLTK removes a handler by its function alone.
std::vector<DeviceMotion*>& watches() {
    static std::vector<DeviceMotion*> all;
    return all;
}

// How each pointing device moves: by amounts (a mouse; XWayland's relative pointer, through
// which a compositor sends only a move of the device itself) or to places (a tablet, a touch
// screen, a remote desktop; XWayland's own pointer, which also repeats the compositor's word of
// where the pointer is over a window, moved or not).
struct Pointers {
    std::vector<int> relative;
    std::vector<int> absolute;
};

struct RawInput {
    int opcode = 0;  // the XInput extension's, once selected; 0 while not
    Pointers pointers;
};

RawInput& rawInput() {
    static RawInput input;
    return input;
}

bool movesToPlaces(const XIDeviceInfo& device) {
    for (const XIAnyClassInfo* any : std::span{device.classes, static_cast<std::size_t>(device.num_classes)}) {
        if (any->type != XIValuatorClass) continue;
        const auto& valuator = *reinterpret_cast<const XIValuatorClassInfo*>(any);
        if (valuator.number == 0) return valuator.mode == XIModeAbsolute;
    }
    return false;
}

Pointers pointers() {
    int count = 0;
    const std::unique_ptr<XIDeviceInfo, decltype(&XIFreeDeviceInfo)> devices{
        XIQueryDevice(fl_display, XIAllDevices, &count), &XIFreeDeviceInfo};
    Pointers found;
    if (!devices) return found;
    for (const XIDeviceInfo& device : std::span{devices.get(), static_cast<std::size_t>(count)}) {
        if (device.use == XISlavePointer) {
            (movesToPlaces(device) ? found.absolute : found.relative).push_back(device.deviceid);
        }
    }
    return found;
}

// The raw motion of the master pointers, and the changes of the devices, selected on the root
// once for the program: the server sends raw motion whatever window the pointer is over.
void selectRawMotion() {
    RawInput& input = rawInput();
    if (input.opcode != 0) return;
    fl_open_display();
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (XQueryExtension(fl_display, "XInputExtension", &opcode, &firstEvent, &firstError) == 0) return;
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(fl_display, &major, &minor) != Success) return;
    unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(motion, XI_RawMotion);
    unsigned char devices[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(devices, XI_HierarchyChanged);
    XIEventMask masks[] = {{.deviceid = XIAllMasterDevices, .mask_len = sizeof motion, .mask = motion},
                           {.deviceid = XIAllDevices, .mask_len = sizeof devices, .mask = devices}};
    XISelectEvents(fl_display, DefaultRootWindow(fl_display), masks, std::size(masks));
    input.pointers = pointers();
    input.opcode = opcode;
}

// What a raw motion tells of the pointer across and down (not a wheel's scroll valuator alone):
// a motion by an amount, a motion to a place on the root, or none.
std::optional<DeviceMotion::Motion> motionOf(XGenericEventCookie& cookie) {
    if (XGetEventData(fl_display, &cookie) == 0) return std::nullopt;
    const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
    const Pointers& known = rawInput().pointers;
    const std::span mask{raw.valuators.mask, static_cast<std::size_t>(raw.valuators.mask_len)};
    const bool across = !mask.empty() && XIMaskIsSet(mask.data(), 0);
    const bool down = !mask.empty() && XIMaskIsSet(mask.data(), 1);
    std::optional<DeviceMotion::Motion> motion;
    if (across || down) {
        // The values come first to last, as the mask lists them.
        if (std::ranges::find(known.absolute, raw.sourceid) == known.absolute.end()) {
            // The amount the pointer moved by, after the server's acceleration.
            const double byX = across ? raw.valuators.values[0] : 0.0;
            const double byY = down ? raw.valuators.values[across ? 1 : 0] : 0.0;
            motion =
                DeviceMotion::Motion{.by = {static_cast<int>(std::lround(byX)), static_cast<int>(std::lround(byY))}};
        } else if (across && down) {
            motion =
                DeviceMotion::Motion{Point{static_cast<int>(raw.raw_values[0]), static_cast<int>(raw.raw_values[1])}};
        }
    }
    XFreeEventData(fl_display, &cookie);
    return motion;
}

}  // namespace

ServerTime latestEventTime() { return static_cast<ServerTime>(fl_event_time); }

DeviceMotion::DeviceMotion(std::function<void(const Motion&)> moved) : moved_{std::move(moved)} {
    static const bool watching = [] {
        Fl::add_system_handler(&DeviceMotion::watch, nullptr);
        return true;
    }();
    static_cast<void>(watching);
    watches().push_back(this);
}

DeviceMotion::~DeviceMotion() { std::erase(watches(), this); }

void DeviceMotion::follow() { selectRawMotion(); }

// Sees every X event before FLTK does, and lets FLTK have it.
int DeviceMotion::watch(void* event, void* /*data*/) {
    auto& x = *static_cast<XEvent*>(event);
    RawInput& input = rawInput();
    if (x.type != GenericEvent || input.opcode == 0 || x.xcookie.extension != input.opcode) return 0;
    if (x.xcookie.evtype == XI_HierarchyChanged) {
        input.pointers = pointers();  // a device came or went
    } else if (x.xcookie.evtype == XI_RawMotion) {
        // By index: a window's handler may close a window, and with it a watch. A window that
        // does not follow the device makes nothing of its motion (see StillPointer).
        if (const auto motion = motionOf(x.xcookie)) {
            for (std::size_t i = 0; i < watches().size(); ++i) watches()[i]->moved_(*motion);
        }
    }
    return 0;
}

}  // namespace platform::fltk
