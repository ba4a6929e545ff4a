#include "platform/fltk/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>

#include "platform/fltk/controls.h"
#include "platform/fltk/picture.h"
#include "platform/fltk/style.h"
#include "platform/fltk/toolkit.h"
#include "platform/fltk/form_input.h"
#include "platform/fltk/x11/host_window.h"
#include "platform/fltk/x11/minimised_window.h"
#include "platform/fltk/x11/desk.h"
#include "platform/fltk/x11/focus.h"

namespace platform::fltk {
namespace {

// Which frame and title-bar buttons the window manager is asked for: a window without a
// control box has no buttons at all, and only a sizable one can be maximised.
WindowDecorations decorationsOf(const FormDesign& design) {
    return {
        .sizable = design.borderStyle == BorderStyle::Sizable,
        .dialog = design.borderStyle == BorderStyle::FixedDialog,
        .closeBox = design.controlBox,
        .minimizeBox = design.controlBox && design.minButton,
        .maximizeBox = design.controlBox && design.maxButton && design.borderStyle == BorderStyle::Sizable,
        .inTaskbar = design.showInTaskbar,
    };
}

}  // namespace

FltkWindow::FltkWindow(FltkToolkit& toolkit, FormCore& core)
    : toolkit_{toolkit},
      core_{core},
      design_{core.design()},
      window_{std::make_unique<FormWindow>(core, toolkit.eventPump(), core.density().pixels(design_.client.width),
                                           core.density().pixels(design_.client.height))} {
    window_->end();
    window_->copy_label(std::string{design_.caption}.c_str());
    window_->color(design_.backColor ? toFlColor(*design_.backColor) : FL_BACKGROUND_COLOR);
    moveOuterLeft(core.density().pixels(design_.client.left));
    moveOuterTop(core.density().pixels(design_.client.top));
    if (design_.borderStyle == BorderStyle::Borderless) window_->border(0);
    if (design_.borderStyle == BorderStyle::FixedDialog || design_.borderStyle == BorderStyle::FixedSingle) {
        window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    }
    window_->callback(&FltkWindow::closeRequested, this);
    if (!design_.icon.empty()) {
        // At its own size: the window manager sizes the icons it shows itself.
        icon_ = decodeFltkPicture(design_.icon, design_.caption, Density{});
        window_->icon(&icon_->image());
    }
    toolkit_.windowOpened(*this);
}

FltkWindow::~FltkWindow() { toolkit_.windowClosed(*this); }

void FltkWindow::deliverHeldInput() {
    handPointerOver();
    window_->deliverHeldMove();
}

// A full-screen window through XWayland under KWin gets the pointer only when the pointer moves
// or KWin restacks its windows (see PointerHandover), and only the pointer hides the arrow.
void FltkWindow::handPointerOver() {
    if (!pointerHandover_) return;
    if (!shown()) {
        pointerHandover_.reset();
    } else if (const auto asked = pointerHandover_->atPump()) {
        window_->pointerOffered(*asked);
    }
}

std::unique_ptr<NativePictureBox> FltkWindow::addPictureBox(const PictureBoxDesign& design) {
    return addPictureWidget(*window_, design, core_.density());
}

std::unique_ptr<NativeTimer> FltkWindow::addTimer(const TimerDesign& design, std::function<void()> tick) {
    return std::make_unique<FltkTimer>(design.intervalMs, std::move(tick));
}

void FltkWindow::addLabel(const LabelDesign& design) { addLabelWidget(*window_, design, core_.density()); }

void FltkWindow::addImage(const ImageDesign& design) {
    images_.push_back(addImageWidget(*window_, design, core_.density()));
}

void FltkWindow::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    const auto& handler = *buttonHandlers_.emplace_back(std::make_unique<std::function<void()>>(std::move(onClick)));
    buttons_.push_back(&addButtonWidget(*window_, design, handler, core_.density()));
}

// A maximised window covers every monitor: an override-redirect window over the root's whole
// size, which no window manager confines to one monitor (a full-screen window would be, by the
// many that do not honour _NET_WM_FULLSCREEN_MONITORS) and which covers monitors plugged in
// later. Through XWayland it is the compositor's full-screen window instead: on one output,
// since a compositor gives a new override-redirect window the pointer only once the pointer
// moves, and on several where the compositor stretches it over them all, since Mutter and KWin
// give the keyboard only to a window they manage (sway's stays on one output, so there it
// becomes override-redirect when a second output comes). Either way it has its size before it
// is mapped, since the show draws before the next pump, and takes the keyboard itself (see
// show).
void FltkWindow::showOverDesk() {
    const RootSize root = rootSize();
    window_->resize(0, 0, root.width, root.height);
    if (onXWayland() && (Fl::screen_count() == 1 || managerSpansMonitors())) {
        window_->followDeviceMoves(true);
        window_->size_range(1, 1);  // a window manager will not make a window of fixed size full screen
        window_->fullscreen();
        window_->show();
        if (PointerHandover::needed()) pointerHandover_.emplace();
    } else {
        window_->set_override();
        window_->show();
        coverRoot(*window_);
    }
    overDesk_ = true;
    toolkit_.watchDesk();
}

// The compositor's full-screen window is stretched over the outputs there are now; where the
// compositor cannot stretch it, for a desk of several outputs it becomes an override-redirect
// window, which X makes only as a new window.
void FltkWindow::followDesk() {
    if (!overDesk_ || !shown()) return;
    if (window_->fullscreen_active() && managerSpansMonitors()) {
        askToSpanEveryMonitor(*window_);
    } else if (!window_->override() && Fl::screen_count() > 1) {
        window_->hide();
        window_->fullscreen_off(0, 0, window_->w(), window_->h());
        window_->followDeviceMoves(false);
        window_->set_override();
        window_->show();
        waitUntilViewable(*window_);
        takeKeyboardOverDesk();
        applyPointer();
    }
    coverRoot(*window_);
    core_.deskChanged();
}

// A full-screen window goes into the host's window when a host names one; it takes no keyboard
// focus there, since input belongs to the host.
bool FltkWindow::showInHostWindow() {
    const HostWindow* host = toolkit_.hostWindow();
    if (host == nullptr) return false;
    if (!window_->shown()) showInHost(*window_, *host);
    waitUntilViewable(*window_);
    applyPointer();
    window_->redraw();
    drawNow();
    return true;
}

void FltkWindow::show(ShowStyle style, std::optional<ButtonNumber> focus) {
    const bool maximised = design_.windowState == WindowState::Maximized;
    if (maximised && showInHostWindow()) return;
    if (style == ShowStyle::Modal) window_->set_modal();
    if (maximised) {
        showOverDesk();
    } else if (framed()) {
        showDecorated(*window_, decorationsOf(design_));
        if (!design_.showInTaskbar && !taskbarWhileMinimised_) {
            taskbarWhileMinimised_ = std::make_unique<TaskbarWhileMinimised>(*window_);
        }
    } else {
        window_->show();
    }
    waitUntilViewable(*window_);
    if (window_->fullscreen_active()) {
        askToSpanEveryMonitor(*window_);
        askFullScreen(*window_);
    }
    applyPointer();
    if (focus) buttons_.at(*focus)->take_focus();
    if (window_->override()) {
        takeKeyboardOverDesk();
    } else if (maximised || style == ShowStyle::Modal) {
        // A full-screen or modal window must take the keyboard, with or without a window
        // manager: without one, nobody else would give it.
        holdKeyboardFocus(*window_);
    }
    window_->redraw();
    drawNow();
}

// On X the window over the desk takes the keyboard focus and grabs nothing, so that a screen
// locker, or a window manager for its hot keys, takes the keyboard and the pointer at once; the
// show ends then, since no key or click of the user's reaches it any more. XWayland's manager
// puts the focus back on no window, so there the window grabs the keyboard: the compositor's
// own lock and hot keys never go through X, and an X11 locker does not lock a Wayland session.
void FltkWindow::takeKeyboardOverDesk() {
    if (onXWayland()) {
        grabKeyboard(*window_);
    } else {
        keptFocus_ = std::make_unique<KeptKeyboardFocus>(*window_, [this] { core_.inputTaken(); });
    }
}

bool FltkWindow::shown() const { return window_ && window_->shown() != 0; }

void FltkWindow::hide() {
    keptFocus_.reset();
    window_->hide();
}

// The window may be closing from inside one of its own event handlers: FLTK deletes it once
// that handler has returned.
void FltkWindow::destroy() {
    keptFocus_.reset();
    taskbarWhileMinimised_.reset();
    window_->hide();
    Fl::delete_widget(window_.release());
}

void FltkWindow::drawNow() { platform::fltk::drawNow(); }

void FltkWindow::setBackColor(Color color) {
    window_->color(toFlColor(color));
    window_->redraw();
}

bool FltkWindow::framed() const { return design_.borderStyle != BorderStyle::Borderless; }

const FrameExtents& FltkWindow::frame() const {
    if (!frame_) {
        frame_ = framed() ? frameExtentsFor(decorationsOf(design_), window_->w(), window_->h()) : FrameExtents{};
    }
    return *frame_;
}

Size FltkWindow::outerSize() const {
    return {frame().left + window_->w() + frame().right, frame().top + window_->h() + frame().bottom};
}

// FLTK asks for static gravity: the place given to X is that of the inner area, which the
// window manager's frame surrounds.
void FltkWindow::moveOuterLeft(int left) { window_->position(left + frame().left, window_->y()); }

void FltkWindow::moveOuterTop(int top) { window_->position(window_->x(), top + frame().top); }

// A maximised window in a host's window has that window for its desk.
Desk FltkWindow::desk() const {
    if (design_.windowState == WindowState::Maximized) {
        if (const HostWindow* host = toolkit_.hostWindow()) {
            const Rect whole{0, 0, host->width, host->height};
            return {.whole = whole, .primary = whole};
        }
    }
    return toolkit_.desk();
}

// X tells a window mapped under the pointer by itself: its enter event, and the move FLTK makes
// up from it when the window takes the keyboard. Through XWayland the server does not know where
// the pointer is until the compositor moves it into the window (see StillPointer), so a place
// asked for here could be a stale one.
std::optional<Point> FltkWindow::restingPointer() const { return std::nullopt; }

void FltkWindow::applyPointer() {
    if (shown()) window_->cursor(toolkit_.pointerHidden() ? FL_CURSOR_NONE : FL_CURSOR_DEFAULT);
}

// The close box, or Escape: the design binds no key to closing, so only the close box counts.
void FltkWindow::closeRequested(Fl_Widget* /*window*/, void* data) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<FltkWindow*>(data)->core_.closeRequested();
}

}  // namespace platform::fltk
