#include "platform/fltk/toolkit.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>

#include "platform/fltk/x11/fltk_internals.h"
#include "platform/fltk/window.h"
#include "platform/fltk/message_box.h"
#include "platform/fltk/x11/termination_signals.h"
#include "platform/fltk/x11/desk.h"
#include "platform/fltk/x11/display.h"
#include "platform/fltk/x11/screen_density.h"

namespace platform::fltk {
namespace {

std::string joinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

// The whole primary monitor, as the screen's size is meant: FLTK lists the monitors in the
// server's order, which puts the RandR primary first. Fl::w() and Fl::h() would give only the
// work area that panels leave.
Rect primaryMonitor() {
    Rect primary;
    Fl::screen_xywh(primary.left, primary.top, primary.width, primary.height, 0);
    return primary;
}

}  // namespace

FltkToolkit::FltkToolkit(int argc, char** argv) : ToolkitBase{joinArguments(argc, argv)} {
    settleOptionsWithoutPreferenceFiles();
    handleXFaults();
    openDisplay();
    setDensity(screenDensity(fl_display));
}

std::unique_ptr<NativeWindow> FltkToolkit::makeWindow(FormCore& core) {
    return std::make_unique<FltkWindow>(*this, core);
}

void FltkToolkit::messageBox(std::string_view prompt) { runMessageBox(prompt, density()); }

Size FltkToolkit::screenPixels() {
    if (host_) return {host_->width, host_->height};
    const Rect primary = primaryMonitor();
    return {primary.width, primary.height};
}

Desk FltkToolkit::desk() const {
    const RootSize root = rootSize();
    return {.whole = {0, 0, root.width, root.height}, .primary = primaryMonitor()};
}

void FltkToolkit::watchDesk() {
    platform::fltk::watchDesk([this] {
        for (FltkWindow* window : windows_) window->followDesk();
    });
}

const HostWindow* FltkToolkit::hostWindow() {
    if (!hostLookedUp_) {
        hostLookedUp_ = true;
        host_ = hostWindowFromEnvironment();
    }
    return host_ ? &*host_ : nullptr;
}

// Only a copy on the same server counts as the previous instance, however the display is
// spelled, and a copy of a server that has gone never does. A host that gives each monitor a
// window of its own starts one copy for each: only a copy for the same host window counts.
bool FltkToolkit::prevInstance() {
    std::string place = serverPlace(fl_display);
    if (const auto host = namedHostWindow()) place.append("/").append(std::to_string(*host));
    return instanceLock_.anotherInstanceRuns(place);
}

void FltkToolkit::doEvents() {
    pump([] { Fl::check(); });
}

// On Windows the flag only keeps a second screen saver from starting over this one. On a Linux
// desktop the same switches lead to the lock: xss-lock locks when the X server's own saver comes
// on, and GNOME and KDE Plasma do not lock while anyone holds an idle inhibition on the session
// bus. So the flag asks nothing of the desktop here: its blanking and its lock come at the times
// its user set, over the show. A second show cannot start over this one (the instance lock), and
// the idle watcher ends its show when the desktop locks or turns the screens off.
Long FltkToolkit::SystemParametersInfoA(Long action, Long /*param*/, Long /*pvParam*/, Long /*winIni*/) {
    return action == SPI_SETSCREENSAVEACTIVE ? 1 : 0;
}

// A display count, as on Windows: the pointer is hidden while the count is below 0.
Long FltkToolkit::ShowCursor(Long show) {
    cursorCount_ += show != 0 ? 1 : -1;
    for (FltkWindow* window : windows_) window->applyPointer();
    XFlush(fl_display);
    return cursorCount_;
}

void FltkToolkit::waitModal(const FormCore& /*modal*/, const std::function<bool()>& stillWaiting) {
    while (stillWaiting()) pump([] { Fl::wait(); });
}

void FltkToolkit::waitForEvents() {
    pump([] { Fl::wait(); });
}

template <typename Wait>
void FltkToolkit::pump(Wait wait) {
    const EventPump::Scope scope{pump_};
    forms().deliverHeldInput();
    // A handler may close a window on the way: each is looked up again before its turn.
    for (FltkWindow* window : std::vector<FltkWindow*>{windows_}) {
        if (std::ranges::find(windows_, window) != windows_.end()) window->deliverHeldInput();
    }
    wait();
}

void FltkToolkit::windowOpened(FltkWindow& window) { windows_.push_back(&window); }

void FltkToolkit::windowClosed(FltkWindow& window) { std::erase(windows_, &window); }

}  // namespace platform::fltk

namespace platform {

std::unique_ptr<Platform> openPlatform(int argc, char** argv) {
    fltk::endOnTerminationSignals();
    return std::make_unique<fltk::FltkToolkit>(argc, argv);
}

void reportFailure(std::string_view what) noexcept { fltk::warn({what}); }

}  // namespace platform
