#include "platform/fltk/x11/device_motion.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::fltk {
namespace {

// One system handler for every window's watch: FLTK removes a handler by its function alone.
std::vector<DeviceMotion*>& watches() {
    static std::vector<DeviceMotion*> all;
    return all;
}

// XWayland's device for the compositor's relative motion, which a compositor sends only for a
// move of the device itself. The raw motion of XWayland's other pointer also comes from the
// compositor's word of where the pointer is over a window (a window moved under it, or such
// word held over from before our window was there), so it tells no move.
constexpr std::string_view relativePointerName = "xwayland-relative-pointer";

struct RawInput {
    int opcode = 0;  // the XInput extension's, once selected; 0 while not
    std::vector<int> relativePointers;
};

RawInput& rawInput() {
    static RawInput input;
    return input;
}

std::vector<int> relativePointers() {
    int count = 0;
    const std::unique_ptr<XIDeviceInfo, decltype(&XIFreeDeviceInfo)> devices{
        XIQueryDevice(fl_display, XIAllDevices, &count), &XIFreeDeviceInfo};
    std::vector<int> found;
    if (!devices) return found;
    for (const XIDeviceInfo& device : std::span{devices.get(), static_cast<std::size_t>(count)}) {
        if (device.use == XISlavePointer && std::string_view{device.name}.starts_with(relativePointerName)) {
            found.push_back(device.deviceid);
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
    input.relativePointers = relativePointers();
    input.opcode = opcode;
}

// Whether a raw motion moved the pointer across or down (not a wheel's scroll valuator alone),
// from a device that tells moves: XWayland's relative pointer, or any device of a compositor
// that has none.
bool deviceMovedThePointer(XGenericEventCookie& cookie) {
    if (XGetEventData(fl_display, &cookie) == 0) return false;
    const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
    const std::vector<int>& relative = rawInput().relativePointers;
    const std::span mask{raw.valuators.mask, static_cast<std::size_t>(raw.valuators.mask_len)};
    const bool moved = (relative.empty() || std::ranges::find(relative, raw.sourceid) != relative.end()) &&
                       !mask.empty() && (XIMaskIsSet(mask.data(), 0) || XIMaskIsSet(mask.data(), 1));
    XFreeEventData(fl_display, &cookie);
    return moved;
}

}  // namespace

DeviceMotion::DeviceMotion(std::function<void()> moved) : moved_{std::move(moved)} {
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
        input.relativePointers = relativePointers();  // a device came or went
    } else if (x.xcookie.evtype == XI_RawMotion && deviceMovedThePointer(x.xcookie)) {
        // By index: a window's handler may close a window, and with it a watch. A window that
        // does not follow the device makes nothing of its motion (see StillPointer).
        for (std::size_t i = 0; i < watches().size(); ++i) watches()[i]->moved_();
    }
    return 0;
}

}  // namespace platform::fltk
