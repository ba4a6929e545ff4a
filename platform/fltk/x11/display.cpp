// Another client's state reaches us as X protocol errors: a window named by a root property
// that is gone by the time we ask (a window manager that crashed or was ended leaves its
// _NET_SUPPORTING_WM_CHECK window id behind, and FLTK reads it), a window manager that dies or
// restarts while it holds our window, a property of an unexpected type. None of these is ours
// to fail on. Xlib's default handler would end the process on the first one; ours drops the
// error, the call that asked returns its failure status, and the caller takes the window or
// property as absent.
//
// The loss of the connection itself ends the program: whatever it had on the server (its
// windows, its pointer, its suspension of the server's saver) went with the connection, so
// there is nothing left to restore, only to say so.
#include "platform/fltk/x11/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "resources/identity.h"

namespace platform::fltk {
namespace {

constexpr int connectionLostStatus = 1;

int dropError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Xlib calls this once a read or write on the connection has failed, and ends the process
// itself if it returns; it must not make X requests. _Exit skips static destructors, which
// could reach for the dead connection again.
[[noreturn]] int connectionLost(Display* display) {
    std::fprintf(stderr, "%.*s: lost the connection to the X server of display \"%s\"\n",
                 static_cast<int>(resources::programName.size()), resources::programName.data(),
                 DisplayString(display));
    std::fflush(stderr);
    std::_Exit(connectionLostStatus);
}

}  // namespace

void handleXFaults() {
    XSetErrorHandler(dropError);
    XSetIOErrorHandler(connectionLost);
    // A write to a server that has gone would otherwise end the process with SIGPIPE, silently;
    // ignored, the write fails and Xlib reports the loss through connectionLost.
    std::signal(SIGPIPE, SIG_IGN);
}

void openDisplay() {
    const std::string name = XDisplayName(nullptr);
    if (name.empty()) throw std::runtime_error{"cannot open the X display: DISPLAY is not set"};
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) throw std::runtime_error{"cannot open the X display \"" + name + "\""};
    fl_open_display(display);
}

}  // namespace platform::fltk
