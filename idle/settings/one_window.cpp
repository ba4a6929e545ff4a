// The name is held in the abstract namespace, for this user and X display.
#include "idle/settings/one_window.h"

#include <FL/Fl.H>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "idle/abstract_name.h"

namespace idle::settings {
namespace {

// A busy window may take a while to read the settings again; it answers once it has.
constexpr int answerTimeoutMs = 10'000;

AbstractName windowName() {
    const char* display = std::getenv("DISPLAY");
    return abstractName("lumitrox-settings/" + std::to_string(getuid()) + "/" + (display != nullptr ? display : ""));
}

}  // namespace

OneWindow::~OneWindow() {
    if (socket_ < 0) return;
    Fl::remove_fd(socket_);
    close(socket_);
}

bool OneWindow::take() {
    if (socket_ >= 0) return true;
    const AbstractName name = windowName();
    socket_ = holdName(name);
    if (socket_ >= 0) return true;
    // Held by someone else than this user: that does not stop our window.
    const int holder = connectToHolderOfThisUser(name);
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
        if (peerOfThisUser(call) >= 0) {
            if (window.called_) window.called_();
            // The caller waits for this byte: the window is in front and shows what is set.
            constexpr char done = 1;
            (void)send(call, &done, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close(call);
    }
}

bool OneWindow::callTheFirst() {
    const int fd = connectToHolderOfThisUser(windowName());
    if (fd < 0) return false;
    pollfd answer{.fd = fd, .events = POLLIN, .revents = 0};
    char done = 0;
    const bool answered = poll(&answer, 1, answerTimeoutMs) == 1 && read(fd, &done, 1) == 1;
    close(fd);
    return answered;
}

}  // namespace idle::settings
