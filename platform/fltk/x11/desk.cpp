#include "platform/fltk/x11/desk.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/monitor_edges.h"

namespace platform::fltk {
namespace {

std::function<void()> deskChanged;

Window root() { return RootWindow(fl_display, fl_screen); }

// FLTK itself reads its list of monitors again only on RandR's screen-change notification,
// which a change of monitors alone does not bring.
int rootConfigured(void* event, void* /*data*/) {
    const auto& x = *static_cast<const XEvent*>(event);
    if (x.type == ConfigureNotify && x.xconfigure.window == root()) {
        Fl::call_screen_init();
        if (deskChanged) deskChanged();
    }
    return 0;
}

// RandR's notification of a changed screen, after FLTK has read its list again.
int screenConfigurationChanged(int event) {
    if (event == FL_SCREEN_CONFIGURATION_CHANGED && deskChanged) deskChanged();
    return 0;
}

// XWayland names its outputs XWAYLAND0, XWAYLAND1 and so on; Debian 12's XWayland has no
// extension of its own that would tell it apart.
bool serverNamesXWaylandOutputs() {
    int event = 0;
    int error = 0;
    if (XRRQueryExtension(fl_display, &event, &error) == False)
        return false;  // asked first: Xlib complains of a missing one
    const std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> screen{
        XRRGetScreenResourcesCurrent(fl_display, root()), &XRRFreeScreenResources};
    if (!screen) return false;
    const std::span outputs{screen->outputs, static_cast<std::size_t>(screen->noutput)};
    return std::ranges::any_of(outputs, [&screen](RROutput output) {
        const std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> info{
            XRRGetOutputInfo(fl_display, screen.get(), output), &XRRFreeOutputInfo};
        return info && std::string_view{info->name, static_cast<std::size_t>(info->nameLen)}.starts_with("XWAYLAND");
    });
}

// FLTK's monitors, by its index: it lists them in the server's Xinerama order, by which the
// window manager counts them too.
std::vector<MonitorBox> monitors() {
    std::vector<MonitorBox> found;
    for (int index = 0; index < Fl::screen_count(); ++index) {
        MonitorBox& monitor = found.emplace_back();
        Fl::screen_xywh(monitor.left, monitor.top, monitor.width, monitor.height, index);
    }
    return found;
}

}  // namespace

RootSize rootSize() { return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)}; }

// The server stays what it is for the program's life: asked once, not at every window's map.
bool onXWayland() {
    static const bool xwayland = serverNamesXWaylandOutputs();
    return xwayland;
}

void coverRoot(Fl_Window& window) {
    const RootSize size = rootSize();
    window.resize(0, 0, size.width, size.height);
    XMoveResizeWindow(fl_display, fl_xid(&window), 0, 0, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
}

void askFullScreen(Fl_Window& window) {
    constexpr long add = 1;          // _NET_WM_STATE_ADD
    constexpr long fromProgram = 1;  // the request comes from an ordinary program
    const auto fullScreen = static_cast<long>(atom(fl_display, "_NET_WM_STATE_FULLSCREEN"));
    askWindowManager(fl_display, fl_xid(&window), atom(fl_display, "_NET_WM_STATE"),
                     {add, fullScreen, 0, fromProgram, 0});
}

bool managerSpansMonitors() { return windowManagerSupports(fl_display, "_NET_WM_FULLSCREEN_MONITORS"); }

void askToSpanEveryMonitor(Fl_Window& window) {
    if (!managerSpansMonitors()) return;
    constexpr long fromProgram = 1;  // the request comes from an ordinary program
    const EdgeMonitors edges = edgeMonitors(monitors());
    askWindowManager(fl_display, fl_xid(&window), atom(fl_display, "_NET_WM_FULLSCREEN_MONITORS"),
                     {edges.top, edges.bottom, edges.left, edges.right, fromProgram});
}

void watchDesk(std::function<void()> changed) {
    if (!deskChanged) {
        selectMoreInput(fl_display, root(), StructureNotifyMask);
        Fl::add_system_handler(rootConfigured, nullptr);
        Fl::add_handler(screenConfigurationChanged);
    }
    deskChanged = std::move(changed);
}

}  // namespace platform::fltk
