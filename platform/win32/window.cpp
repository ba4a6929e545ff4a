#include "platform/win32/window.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/win32/controls.h"
#include "platform/win32/form_input.h"
#include "platform/win32/style.h"
#include "platform/win32/native/text.h"
#include "platform/win32/picture.h"
#include "platform/win32/toolkit.h"

namespace platform::win32 {
namespace {

// A form without border is a bare popup; the others are ordinary top-level windows whose
// title bar carries the boxes the design asks for.
DWORD frameStyle(const FormDesign& design) {
    constexpr DWORD common = WS_CLIPCHILDREN;
    if (design.borderStyle == BorderStyle::Borderless) return common | WS_POPUP;
    DWORD style = common | WS_OVERLAPPED | WS_CAPTION;
    if (design.borderStyle == BorderStyle::Sizable) style |= WS_THICKFRAME;
    if (design.controlBox) {
        style |= WS_SYSMENU;
        if (design.minButton) style |= WS_MINIMIZEBOX;
        if (design.maxButton) style |= WS_MAXIMIZEBOX;
    }
    return style;
}

// A form kept out of the task bar is owned by the toolkit's hidden window instead of carrying
// a style that would change its frame.
DWORD frameExStyle(const FormDesign& design) {
    DWORD exStyle = design.showInTaskbar ? static_cast<DWORD>(WS_EX_APPWINDOW) : 0U;
    if (design.borderStyle == BorderStyle::FixedDialog) exStyle |= WS_EX_DLGMODALFRAME;
    return exStyle;
}

// The virtual screen: the rectangle that holds every monitor, the primary's corner at (0, 0).
Rect virtualScreen() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Rect primaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& area = info.rcMonitor;
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

int showCommand(WindowState state) {
    switch (state) {
    case WindowState::Maximized: return SW_SHOWMAXIMIZED;
    case WindowState::Minimized: return SW_SHOWMINIMIZED;
    case WindowState::Normal: return SW_SHOWNORMAL;
    }
    return SW_SHOWNORMAL;
}

class Win32PictureBox final : public NativePictureBox {
public:
    explicit Win32PictureBox(PictureWindow& window) : window_{window} {}

    [[nodiscard]] PictureRef picture() const override { return window_.picture(); }
    void setPicture(PictureRef picture) override { window_.setPicture(std::move(picture)); }
    void moveLeft(int left) override { window_.moveTo(left, window_.top()); }
    void moveTop(int top) override { window_.moveTo(window_.left(), top); }
    void resize(Size size) override { window_.resize(size); }
    void setVisible(bool visible) override { window_.setVisible(visible); }

private:
    PictureWindow& window_;
};

}  // namespace

// A window timer of the form; its id is its place among the form's timers.
class Win32Window::Win32Timer final : public NativeTimer {
public:
    Win32Timer(const Win32Window& window, UINT_PTR id, int intervalMs, std::function<void()> tick)
        : window_{window}, id_{id}, intervalMs_{static_cast<UINT>(std::max(intervalMs, 1))}, tick_{std::move(tick)} {}

    void start() override { SetTimer(window_.handle(), id_, intervalMs_, nullptr); }
    void stop() override {
        if (window_.handle() != nullptr) KillTimer(window_.handle(), id_);
    }

    [[nodiscard]] UINT_PTR id() const { return id_; }
    void tick() const { tick_(); }

private:
    const Win32Window& window_;
    UINT_PTR id_;
    UINT intervalMs_;
    std::function<void()> tick_;
};

Win32Window::Win32Window(Win32Toolkit& toolkit, FormCore& core)
    : toolkit_{toolkit},
      core_{core},
      design_{core.design()},
      back_{makeBrush(design_.backColor.value_or(systemButtonFace))},
      icon_{design_.icon.empty() ? nullptr : makeIcon(design_.icon, design_.caption)} {
    const DWORD style = frameStyle(design_);
    const DWORD exStyle = frameExStyle(design_);
    const Density& density = core.density();
    RECT outer{0, 0, density.pixels(design_.client.width), density.pixels(design_.client.height)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    const WindowPlacement placement{density.pixels(design_.client.left), density.pixels(design_.client.top),
                                    outer.right - outer.left, outer.bottom - outer.top};
    window_.reset(createWindow(formClass, exStyle, style, widen(design_.caption), placement,
                               design_.showInTaskbar ? nullptr : toolkit.owner(), *this));
    // A fixed dialog carries no icon in its title bar, only the one the task switcher shows.
    if (icon_) {
        SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
        if (design_.borderStyle != BorderStyle::FixedDialog) {
            SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
        }
    }
    toolkit_.windowOpened(*this);
}

Win32Window::~Win32Window() { toolkit_.windowClosed(*this); }

std::unique_ptr<NativePictureBox> Win32Window::addPictureBox(const PictureBoxDesign& design) {
    auto& window = *pictureWindows_.emplace_back(std::make_unique<PictureWindow>(
        handle(), core_.density().pixels(design.bounds), design.borderStyle != BorderStyle::Borderless, design.visible,
        design.backColor.value_or(systemButtonFace)));
    if (!design.picture.empty()) window.setPicture(decodeWin32Picture(design.picture, design.name, core_.density()));
    return std::make_unique<Win32PictureBox>(window);
}

std::unique_ptr<NativeTimer> Win32Window::addTimer(const TimerDesign& design, std::function<void()> tick) {
    auto timer = std::make_unique<Win32Timer>(*this, timers_.size() + 1, design.intervalMs, std::move(tick));
    timers_.push_back(timer.get());
    return timer;
}

void Win32Window::addLabel(const LabelDesign& design) {
    labels_.push_back(std::make_unique<LabelWindow>(handle(), design, core_.density().pixels(design.bounds), font()));
}

// The image control shows its picture at its own size, without a border.
void Win32Window::addImage(const ImageDesign& design) {
    auto& window = *pictureWindows_.emplace_back(std::make_unique<PictureWindow>(
        handle(), core_.density().pixels(design.bounds), false, true, systemButtonFace));
    PictureRef picture = decodeWin32Picture(design.picture, design.name, core_.density());
    window.resize({picture->width(), picture->height()});
    window.setPicture(std::move(picture));
}

void Win32Window::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    const WindowPlacement place = core_.density().pixels(design.bounds);
    HWND button = CreateWindowExW(0, L"BUTTON", widen(design.caption).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, place.left, place.top,
                                  place.width, place.height, handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (button == nullptr) throw Failure{"cannot create a button"};
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
    buttons_.push_back({button, std::move(onClick)});
}

// Made when a control first needs it: a form that draws no text never loads a font.
HFONT Win32Window::font() {
    if (!design_.font) return defaultGuiFont();
    if (!ownFont_) ownFont_ = makeFont(*design_.font);
    return ownFont_.get();
}

void Win32Window::show(ShowStyle /*style*/, std::optional<ButtonNumber> focus) {
    focus_ = focus;
    POINT cursor{};
    cursorAtShow_ = GetCursorPos(&cursor) != FALSE ? std::optional{cursor} : std::nullopt;
    ShowWindow(handle(), showCommand(design_.windowState));
    SetForegroundWindow(handle());
    focusFirstControl();
    drawNow();
}

bool Win32Window::shown() const { return window_ && IsWindowVisible(handle()) != FALSE; }

void Win32Window::hide() { ShowWindow(handle(), SW_HIDE); }

void Win32Window::destroy() { window_.reset(); }  // its controls and timers go with it

// Paints into the windows, empties GDI's batch, then looks at the message queue without
// waiting, taking or dispatching anything: some window systems (Wine's X11 driver among them)
// hand a window's drawing to the screen only when its thread looks at the queue, and the show
// looks there only at its pumps.
void Win32Window::drawNow() {
    RedrawWindow(handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

void Win32Window::setBackColor(Color color) {
    back_ = makeBrush(color);
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

RECT Win32Window::outerRect() const {
    RECT rect{};
    GetWindowRect(handle(), &rect);
    return rect;
}

Size Win32Window::outerSize() const {
    const RECT rect = outerRect();
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void Win32Window::moveOuterLeft(int left) { moveTo(left, outerRect().top); }

void Win32Window::moveOuterTop(int top) { moveTo(outerRect().left, top); }

Desk Win32Window::desk() const { return {.whole = virtualScreen(), .primary = primaryMonitor()}; }

// The cursor as it was before the window appeared, so that a move made while it appears reaches
// the form as a move away from it. The window under that place is the one that would get the
// mouse move: a control over it keeps the move from the form, as another program's window would.
std::optional<Point> Win32Window::restingPointer() const {
    if (!cursorAtShow_ || WindowFromPoint(*cursorAtShow_) != handle()) return std::nullopt;
    POINT at = *cursorAtShow_;
    ScreenToClient(handle(), &at);
    return Point{at.x, at.y};
}

// Monitors came or went: a maximised window covers the new desk.
void Win32Window::followDesk() {
    if (design_.windowState != WindowState::Maximized || !shown()) return;
    const Rect whole = virtualScreen();
    SetWindowPos(handle(), nullptr, whole.left, whole.top, whole.width, whole.height, SWP_NOZORDER | SWP_NOACTIVATE);
    core_.deskChanged();
}

void Win32Window::moveTo(int left, int top) {
    SetWindowPos(handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::focusFirstControl() const { SetFocus(focus_ ? buttons_.at(*focus_).window : handle()); }

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_.get() != window) return DefWindowProcW(window, message, wParam, lParam);  // still being made
    if (const auto result = routeInput(core_, toolkit_.forms(), window, message, wParam, lParam)) return *result;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, back_.get());
        return 1;
    }
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(back_.get());
    case WM_GETMINMAXINFO:
        // Maximised, a form without border covers every monitor, task bars included.
        if (design_.borderStyle == BorderStyle::Borderless) {
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
            const Rect whole = virtualScreen();
            limits.ptMaxPosition = {whole.left, whole.top};
            limits.ptMaxSize = {whole.width, whole.height};
            limits.ptMaxTrackSize = limits.ptMaxSize;
        }
        return 0;
    case WM_DISPLAYCHANGE: followDesk(); return 0;
    case WM_SETFOCUS:  // back on the form: hand the keyboard on to its button, as a dialog does
        if (focus_) focusFirstControl();
        return 0;
    case WM_TIMER: raiseTimer(wParam); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) raiseButtonClick(reinterpret_cast<HWND>(lParam));
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Win32Window::raiseTimer(WPARAM id) const {
    const auto timer = std::ranges::find(timers_, id, &Win32Timer::id);
    if (timer != timers_.end()) (*timer)->tick();
}

void Win32Window::raiseButtonClick(HWND button) const {
    const auto found = std::ranges::find(buttons_, button, &Button::window);
    if (found != buttons_.end() && found->onClick) found->onClick();
}

}  // namespace platform::win32
