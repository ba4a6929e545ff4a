// A Wayland client that shows a small window and holds an idle inhibitor on it when told, as a
// video player does, for the end-to-end tests of the idle watcher. It reads one command a line
// on standard input and answers "ok" once the compositor has taken it:
//
//   inhibit     makes an idle inhibitor on the window (zwp_idle_inhibit_manager_v1)
//   release     destroys it
//
// It prints "ready" once the compositor has configured the window and it carries a picture,
// and meanwhile answers the compositor (pings, new configurations) at once.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "idle/sources/wayland_handles.h"
#include "xdg-shell-client-protocol.h"

namespace {

using idle::wayland::Display;
using idle::wayland::Owned;
using idle::wayland::Registry;

using Compositor = Owned<wl_compositor, wl_compositor_destroy>;
using Shm = Owned<wl_shm, wl_shm_destroy>;
using ShmPool = Owned<wl_shm_pool, wl_shm_pool_destroy>;
using Buffer = Owned<wl_buffer, wl_buffer_destroy>;
using Surface = Owned<wl_surface, wl_surface_destroy>;
using WmBase = Owned<xdg_wm_base, xdg_wm_base_destroy>;
using XdgSurface = Owned<xdg_surface, xdg_surface_destroy>;
using Toplevel = Owned<xdg_toplevel, xdg_toplevel_destroy>;
using InhibitManager = Owned<zwp_idle_inhibit_manager_v1, zwp_idle_inhibit_manager_v1_destroy>;
using Inhibitor = Owned<zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy>;

constexpr int width = 240;
constexpr int height = 160;
constexpr std::uint32_t colour = 0xff3070c0;  // opaque blue

struct Globals {
    Compositor compositor;
    Shm shm;
    WmBase wmBase;
    InhibitManager inhibitManager;
};

void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t /*version*/) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string_view which{interface};
    const auto bind = [&](const wl_interface& wanted) { return wl_registry_bind(registry, name, &wanted, 1); };
    if (which == wl_compositor_interface.name)
        globals.compositor.reset(static_cast<wl_compositor*>(bind(wl_compositor_interface)));
    if (which == wl_shm_interface.name) globals.shm.reset(static_cast<wl_shm*>(bind(wl_shm_interface)));
    if (which == xdg_wm_base_interface.name)
        globals.wmBase.reset(static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface)));
    if (which == zwp_idle_inhibit_manager_v1_interface.name)
        globals.inhibitManager.reset(
            static_cast<zwp_idle_inhibit_manager_v1*>(bind(zwp_idle_inhibit_manager_v1_interface)));
}

void withdraw(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registryListener{announce, withdraw};

void ping(void* /*data*/, xdg_wm_base* wmBase, std::uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

const xdg_wm_base_listener wmBaseListener{ping};

// One picture of one colour, in shared memory.
Buffer picture(wl_shm& shm) {
    constexpr int stride = width * 4;
    constexpr int size = stride * height;
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    Buffer buffer;
    if (ftruncate(fd, size) == 0) {
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels != MAP_FAILED) {
            auto* words = static_cast<std::uint32_t*>(pixels);
            for (int i = 0; i < width * height; ++i) words[i] = colour;
            munmap(pixels, size);
            const ShmPool pool{wl_shm_create_pool(&shm, fd, size)};
            buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, stride, WL_SHM_FORMAT_ARGB8888));
        }
    }
    close(fd);
    return buffer;
}

class Window {
public:
    explicit Window(Globals& globals) : globals_{globals} {
        surface_.reset(wl_compositor_create_surface(globals.compositor.get()));
        xdgSurface_.reset(xdg_wm_base_get_xdg_surface(globals.wmBase.get(), surface_.get()));
        xdg_surface_add_listener(xdgSurface_.get(), &xdgSurfaceListener, this);
        toplevel_.reset(xdg_surface_get_toplevel(xdgSurface_.get()));
        xdg_toplevel_set_title(toplevel_.get(), "lumitrox idle inhibitor");
        buffer_ = picture(*globals.shm);
        wl_surface_commit(surface_.get());  // asks for the first configuration
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool shown() const { return shown_; }
    bool hasPicture() const { return buffer_ != nullptr; }

    void inhibit() {
        inhibitor_.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(globals_.inhibitManager.get(), surface_.get()));
    }
    void release() { inhibitor_.reset(); }

private:
    static void configure(void* data, xdg_surface* xdgSurface, std::uint32_t serial) {
        auto& window = *static_cast<Window*>(data);
        xdg_surface_ack_configure(xdgSurface, serial);
        wl_surface_attach(window.surface_.get(), window.buffer_.get(), 0, 0);
        wl_surface_damage(window.surface_.get(), 0, 0, width, height);
        wl_surface_commit(window.surface_.get());
        window.shown_ = true;
    }
    static constexpr xdg_surface_listener xdgSurfaceListener{configure};

    Globals& globals_;
    Buffer buffer_;
    Surface surface_;
    XdgSurface xdgSurface_;
    Toplevel toplevel_;
    Inhibitor inhibitor_;
    bool shown_ = false;
};

// Carries out one command line; false if it is not one.
bool carryOut(Window& window, std::string_view line) {
    if (line == "inhibit") {
        window.inhibit();
        return true;
    }
    if (line == "release") {
        window.release();
        return true;
    }
    return false;
}

// Reads standard input a line at a time while the compositor's events are dispatched.
int serve(wl_display& display, Window& window) {
    std::string pending;
    for (;;) {
        while (wl_display_prepare_read(&display) != 0) wl_display_dispatch_pending(&display);
        wl_display_flush(&display);
        pollfd fds[] = {{wl_display_get_fd(&display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(&display);
            continue;
        }
        bool gone = false;
        if ((fds[0].revents & POLLIN) != 0) {
            gone = wl_display_read_events(&display) < 0;
        } else {
            wl_display_cancel_read(&display);
            gone = (fds[0].revents & (POLLERR | POLLHUP)) != 0;
        }
        if (gone || wl_display_dispatch_pending(&display) < 0) {
            std::cout << "error the compositor went away" << std::endl;
            return 1;
        }
        if (fds[1].revents == 0) continue;
        char chunk[256];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) return 0;  // the test let go: the window and its inhibitor go with us
        pending.append(chunk, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const bool known = carryOut(window, line);
            if (wl_display_roundtrip(&display) < 0) return 1;
            std::cout << (known ? "ok" : "error not a command: " + line) << std::endl;
        }
    }
}

int run() {
    const Display display{wl_display_connect(nullptr)};
    if (!display) {
        std::cout << "error no Wayland display" << std::endl;
        return 1;
    }
    Globals globals;
    const Registry registry{wl_display_get_registry(display.get())};
    wl_registry_add_listener(registry.get(), &registryListener, &globals);
    wl_display_roundtrip(display.get());
    if (!globals.compositor || !globals.shm || !globals.wmBase || !globals.inhibitManager) {
        std::cout << "error the compositor offers no compositor, shared memory, xdg_wm_base or idle inhibitors"
                  << std::endl;
        return 1;
    }
    xdg_wm_base_add_listener(globals.wmBase.get(), &wmBaseListener, nullptr);
    Window window{globals};
    while (!window.shown() && wl_display_dispatch(display.get()) >= 0) {
    }
    if (!window.shown() || !window.hasPicture() || wl_display_roundtrip(display.get()) < 0) {
        std::cout << "error the window was not shown" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    return serve(*display, window);
}

}  // namespace

int main() { return run(); }
