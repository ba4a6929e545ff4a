// Owning handles for Wayland client objects: each one released with the call its protocol names
// for it, so that every object a program makes is given back to the compositor exactly once.
#pragma once

#include <wayland-client.h>

#include <memory>

namespace idle::wayland {

template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const {
        release(object);
    }
};
template <typename T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

using Display = Owned<wl_display, wl_display_disconnect>;
using Registry = Owned<wl_registry, wl_registry_destroy>;

}  // namespace idle::wayland
