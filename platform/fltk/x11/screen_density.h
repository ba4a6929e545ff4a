// The screen's density as a desktop sets it for X programs: Xft.dpi in the X server's resource
// database, which GNOME and KDE Plasma write when the user scales the desktop (and xrdb loads
// from ~/.Xresources). Read once, when the program starts.
#pragma once

#include <X11/Xlib.h>

#include "platform/density.h"

namespace platform::fltk {

// 96 dpi without the resource, or with one that names no screen's density.
[[nodiscard]] Density screenDensity(Display* display);

}  // namespace platform::fltk
