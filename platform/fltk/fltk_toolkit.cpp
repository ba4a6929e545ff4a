#include "platform/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/scrnsaver.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/fltk/fltk_form.h"
#include "platform/fltk/fltk_style.h"
#include "platform/fltk/termination_signals.h"
#include "platform/fltk/x11_faults.h"
#include "platform/program.h"
#include "resources/identity.h"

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

// A socket in the abstract namespace, named for this user and display. Binding it is atomic,
// so of two instances started together exactly one gets it, and the kernel releases it when
// the process ends, however it ends. Nothing is created in the file system. Returns the bound
// socket, or -1 when the name is taken by an instance of this same user (anotherInstance)
// or cannot be had at all.
constexpr int anotherInstance = -2;

int bindInstanceSocket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, SOMAXCONN) == 0) return fd;
    close(fd);
    // Taken: it is our previous instance only if the holder runs as this same user; a name
    // held by anyone else does not stop us. The check never blocks: a holder too busy to
    // take it (its queue full) is running, so it counts as one.
    bool running = false;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe >= 0) {
        if (connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
            ucred peer{};
            socklen_t peerSize = sizeof peer;
            running = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid();
        } else {
            running = errno == EAGAIN;
        }
        close(probe);
    }
    return running ? anotherInstance : -1;
}

// Later instances' checks wait in the socket's queue; they are dropped whenever the toolkit
// dispatches events.
void dropPendingChecks(int fd, void* /*data*/) {
    for (int check = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); check >= 0;
         check = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) {
        close(check);
    }
}

struct ScreenSize {
    int width;
    int height;
};

// The whole first screen, as the screen's size is meant; Fl::w() and Fl::h() would give only
// the work area that panels leave.
ScreenSize primaryScreen() {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Fl::screen_xywh(x, y, width, height, 0);
    return {width, height};
}

// The message box: the prompt, one OK button, the program title as caption, no icon.
void runMessageBox(std::string_view prompt) {
    const FontChoice font = chooseFont(Font{.face = "ＭＳ Ｐゴシック", .points = 9, .weight = 400});
    fl_font(font.face, font.size);
    int textWidth = 0;
    int textHeight = 0;
    const std::string text{prompt};
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    const int margin = 16;
    const int buttonWidth = 88;
    const int buttonHeight = 26;
    const int width = std::max(textWidth + 2 * margin, buttonWidth + 2 * margin);
    const int height = textHeight + 3 * margin + buttonHeight;

    Fl_Window box{width, height};
    box.copy_label(std::string{resources::programTitle}.c_str());
    Fl_Box message{margin, margin, textWidth, textHeight};
    message.copy_label(text.c_str());
    message.labelfont(font.face);
    message.labelsize(font.size);
    message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    Fl_Button ok{(width - buttonWidth) / 2, height - margin - buttonHeight, buttonWidth, buttonHeight, "OK"};
    ok.shortcut(FL_Enter);
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    box.end();
    box.size_range(width, height, width, height);
    box.position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
    box.set_modal();
    box.show();
    ok.take_focus();
    while (box.shown()) Fl::wait();
}

}  // namespace

FltkToolkit::FltkToolkit(int argc, char** argv) : command_{joinArguments(argc, argv)} {
    handleXFaults();
    openDisplay();
}

FltkToolkit::~FltkToolkit() {
    if (instanceSocket_ >= 0) {
        Fl::remove_fd(instanceSocket_);
        close(instanceSocket_);
    }
}

std::unique_ptr<Form> FltkToolkit::createForm(const FormDesign& design, FormEvents events) {
    return std::make_unique<FltkForm>(*this, design, std::move(events));
}

void FltkToolkit::messageBox(std::string_view prompt) { runMessageBox(prompt); }

double FltkToolkit::screenWidth() { return primaryScreen().width * double{twipsPerPixel}; }
double FltkToolkit::screenHeight() { return primaryScreen().height * double{twipsPerPixel}; }
std::string FltkToolkit::command() { return command_; }

bool FltkToolkit::prevInstance() {
    if (instanceSocket_ >= 0) return false;
    const std::string name =
        std::string{resources::programName} + "/" + std::to_string(getuid()) + "/" + DisplayString(fl_display);
    const int result = bindInstanceSocket(name);
    if (result >= 0) {
        instanceSocket_ = result;
        Fl::add_fd(instanceSocket_, FL_READ, dropPendingChecks);
    }
    return result == anotherInstance;
}

double FltkToolkit::rnd() { return random_.next(); }

void FltkToolkit::doEvents() { Fl::check(); }

void FltkToolkit::end() { ended_ = true; }

// The X server's own saver is the counterpart of the screen-saver-active flag: 0 suspends it
// for as long as this client is connected, 1 lets it run again.
Long FltkToolkit::SystemParametersInfoA(Long action, Long param, Long /*pvParam*/, Long /*winIni*/) {
    if (action != SPI_SETSCREENSAVEACTIVE) return 0;
    XScreenSaverSuspend(fl_display, param == 0 ? True : False);
    XFlush(fl_display);
    return 1;
}

// A display count, as on Windows: the pointer is hidden while the count is below 0.
Long FltkToolkit::ShowCursor(Long show) {
    cursorCount_ += show != 0 ? 1 : -1;
    for (FltkForm* form : openForms_) form->applyPointer();
    XFlush(fl_display);
    return cursorCount_;
}

void FltkToolkit::run() {
    while (!ended_ && !openForms_.empty()) Fl::wait();
}

void FltkToolkit::formOpened(FltkForm& form) { openForms_.push_back(&form); }

void FltkToolkit::formClosed(FltkForm& form) { std::erase(openForms_, &form); }

}  // namespace platform::fltk

namespace platform {

int runProgram(int argc, char** argv, const StartupFactory& makeStartupWindow) {
    fltk::endOnTerminationSignals();
    try {
        fltk::FltkToolkit toolkit{argc, argv};
        const auto startup = makeStartupWindow(Machine{toolkit, toolkit});
        startup->form().load();
        toolkit.run();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << resources::programName << ": " << error.what() << '\n';
        return 1;
    }
}

}  // namespace platform
