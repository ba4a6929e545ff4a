// The name is a socket in the abstract namespace, for this user and X display. Binding it is
// atomic, so of two windows opened together exactly one gets it, and the kernel releases it
// when the process ends, however it ends. Nothing is written in the file system.
#include "idle/settings/one_window.h"

#include <FL/Fl.H>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace idle::settings {
namespace {

// A busy window may take a while to read the settings again; it answers once it has.
constexpr int answerTimeoutMs = 10'000;

struct Address {
    sockaddr_un address{};
    socklen_t size = 0;
};

Address windowAddress() {
    const char* display = std::getenv("DISPLAY");
    const std::string name =
        "lumitrox-settings/" + std::to_string(getuid()) + "/" + (display != nullptr ? display : "");
    Address window;
    window.address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof window.address.sun_path - 1);
    std::memcpy(window.address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    window.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return window;
}

bool ofThisUser(int connected) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// A connection of this user to the held name, or -1.
int connectToHolder() {
    const auto [address, size] = windowAddress();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ofThisUser(fd)) return fd;
    close(fd);
    return -1;
}

}  // namespace

OneWindow::~OneWindow() {
    if (socket_ < 0) return;
    Fl::remove_fd(socket_);
    close(socket_);
}

bool OneWindow::take() {
    if (socket_ >= 0) return true;
    const auto [address, size] = windowAddress();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0) {
        socket_ = fd;
        return true;
    }
    close(fd);
    // Held by someone else than this user: that does not stop our window.
    const int holder = connectToHolder();
    if (holder < 0) return true;
    close(holder);
    return false;
}

void OneWindow::answer(std::function<void()> called) {
    called_ = std::move(called);
    if (socket_ >= 0) Fl::add_fd(socket_, FL_READ, &OneWindow::onCall, this);
}

void OneWindow::onCall(int /*fd*/, void* data) {
    auto& window = *static_cast<OneWindow*>(data);
    for (int call = accept4(window.socket_, nullptr, nullptr, SOCK_CLOEXEC); call >= 0;
         call = accept4(window.socket_, nullptr, nullptr, SOCK_CLOEXEC)) {
        if (ofThisUser(call)) {
            if (window.called_) window.called_();
            // The caller waits for this byte: the window is in front and shows what is set.
            constexpr char done = 1;
            (void)send(call, &done, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close(call);
    }
}

bool OneWindow::callTheFirst() {
    const int fd = connectToHolder();
    if (fd < 0) return false;
    pollfd answer{.fd = fd, .events = POLLIN, .revents = 0};
    char done = 0;
    const bool answered = poll(&answer, 1, answerTimeoutMs) == 1 && read(fd, &done, 1) == 1;
    close(fd);
    return answered;
}

}  // namespace idle::settings
