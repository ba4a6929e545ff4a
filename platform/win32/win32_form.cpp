// Forms and their controls on Win32.
#include "platform/win32/win32_form.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/child_windows.h"
#include "platform/win32/gdi_style.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_picture.h"
#include "platform/win32/win32_toolkit.h"

namespace platform::win32 {
namespace {

// A form without border is a bare popup; the others are ordinary top-level windows whose
// title bar carries the boxes the design asks for.
DWORD frameStyle(const FormDesign& design) {
    constexpr DWORD common = WS_CLIPCHILDREN;
    if (design.borderStyle == BorderStyle::None) return common | WS_POPUP;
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

int showCommand(WindowState state) {
    switch (state) {
    case WindowState::Maximized: return SW_SHOWMAXIMIZED;
    case WindowState::Minimized: return SW_SHOWMINIMIZED;
    case WindowState::Normal: return SW_SHOWNORMAL;
    }
    return SW_SHOWNORMAL;
}

Integer shiftState(bool shift, bool control) {
    const bool alt = GetKeyState(VK_MENU) < 0;
    return static_cast<Integer>((shift ? 1 : 0) | (control ? 2 : 0) | (alt ? 4 : 0));
}

Integer keyShiftState() { return shiftState(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0); }

// The mouse message's key flags as the form's mouse events give them: buttons 1, 2, 4 for
// left, right, middle; shift 1, 2, 4 for Shift, Ctrl, Alt.
Integer mouseButtons(WPARAM keys) {
    return static_cast<Integer>(((keys & MK_LBUTTON) != 0 ? 1 : 0) | ((keys & MK_RBUTTON) != 0 ? 2 : 0) |
                                ((keys & MK_MBUTTON) != 0 ? 4 : 0));
}

Integer mouseShift(WPARAM keys) { return shiftState((keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0); }

int signedLow(LPARAM value) { return static_cast<short>(LOWORD(value)); }
int signedHigh(LPARAM value) { return static_cast<short>(HIWORD(value)); }

}  // namespace

// ---- Controls -------------------------------------------------------------------------------------

class Win32PictureBox final : public PictureBox {
public:
    Win32PictureBox(Win32Form& form, PictureWindow& window, bool autoSize)
        : form_{form}, window_{window}, autoSize_{autoSize} {}

    [[nodiscard]] PictureRef picture() const override { return form_.isOpen() ? window_.picture() : nullptr; }

    void setPicture(PictureRef picture) override {
        if (!form_.isOpen()) return;
        window_.setPicture(std::move(picture), autoSize_);
        form_.drawNow();
    }

    void setLeft(double left) override {
        if (!form_.isOpen()) return;
        window_.moveTo(form_.toPixels(left), window_.top());
        form_.drawNow();
    }

    void setTop(double top) override {
        if (!form_.isOpen()) return;
        window_.moveTo(window_.left(), form_.toPixels(top));
        form_.drawNow();
    }

    void setVisible(Integer visible) override {
        if (!form_.isOpen()) return;
        window_.setVisible(visible != False);
        form_.drawNow();
    }

private:
    Win32Form& form_;
    PictureWindow& window_;
    bool autoSize_;
};

// A window timer of the form; its id is its place among the form's timers.
class Win32Timer final : public Timer {
public:
    Win32Timer(Win32Form& form, UINT_PTR id, int intervalMs, std::function<void()> onTimer)
        : form_{form}, id_{id}, intervalMs_{static_cast<UINT>(std::max(intervalMs, 1))}, onTimer_{std::move(onTimer)} {}

    void setEnabled(Integer enabled) override {
        if (!form_.isOpen()) return;
        if (enabled != False) {
            SetTimer(form_.handle(), id_, intervalMs_, nullptr);
        } else {
            KillTimer(form_.handle(), id_);
        }
    }

    [[nodiscard]] UINT_PTR id() const { return id_; }

    void tick() const {
        if (onTimer_) onTimer_();
    }

private:
    Win32Form& form_;
    UINT_PTR id_;
    UINT intervalMs_;
    std::function<void()> onTimer_;
};

// Other forms take no input while a modal form is up; those still open get it back after.
class ModalScope {
public:
    ModalScope(Win32Toolkit& toolkit, const Win32Form& modal) : toolkit_{toolkit} {
        for (Win32Form* form : toolkit.openForms()) {
            if (form != &modal && IsWindowEnabled(form->handle()) != FALSE) {
                EnableWindow(form->handle(), FALSE);
                disabled_.push_back(form);
            }
        }
    }
    ~ModalScope() {
        for (Win32Form* form : disabled_) {
            if (std::ranges::find(toolkit_.openForms(), form) != toolkit_.openForms().end()) {
                EnableWindow(form->handle(), TRUE);
            }
        }
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    Win32Toolkit& toolkit_;
    std::vector<Win32Form*> disabled_;
};

// ---- The form -------------------------------------------------------------------------------------

Win32Form::Win32Form(Win32Toolkit& toolkit, const FormDesign& design, FormEvents events)
    : toolkit_{toolkit},
      design_{design},
      events_{std::move(events)},
      back_{makeBrush(design.backColor.value_or(systemButtonFace))},
      icon_{design.icon.empty() ? nullptr : makeIcon(design.icon, design.caption)} {
    const DWORD style = frameStyle(design);
    const DWORD exStyle = frameExStyle(design);
    RECT outer{0, 0, twipsToPixels(design.client.width), twipsToPixels(design.client.height)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    const WindowPlacement placement{twipsToPixels(design.client.left), twipsToPixels(design.client.top),
                                    outer.right - outer.left, outer.bottom - outer.top};
    window_.reset(createWindow(formClass, exStyle, style, widen(design.caption), placement,
                               design.showInTaskbar ? nullptr : toolkit.owner(), *this));
    // A fixed dialog carries no icon in its title bar, only the one the task switcher shows.
    if (icon_) {
        SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
        if (design.borderStyle != BorderStyle::FixedDialog) {
            SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
        }
    }
    toolkit_.formOpened(*this);
}

Win32Form::~Win32Form() {
    if (isOpen()) toolkit_.formClosed(*this);
}

int Win32Form::toPixels(double value) const { return scaleToPixels(value, design_.scaleMode); }

PictureBox& Win32Form::addPictureBox(const PictureBoxDesign& design) {
    auto& window = *pictureWindows_.emplace_back(
        std::make_unique<PictureWindow>(handle(), twipsToPixels(design.bounds), design.borderStyle != BorderStyle::None,
                                        design.visible, design.backColor.value_or(systemButtonFace)));
    auto& box = *pictureBoxes_.emplace_back(std::make_unique<Win32PictureBox>(*this, window, design.autoSize));
    if (!design.picture.empty()) window.setPicture(decodeWin32Picture(design.picture, design.name), design.autoSize);
    return box;
}

Timer& Win32Form::addTimer(const TimerDesign& design, std::function<void()> onTimer) {
    const UINT_PTR id = timers_.size() + 1;
    auto& timer = *timers_.emplace_back(std::make_unique<Win32Timer>(*this, id, design.intervalMs, std::move(onTimer)));
    timer.setEnabled(design.enabled ? True : False);
    return timer;
}

void Win32Form::addLabel(const LabelDesign& design) {
    labels_.push_back(std::make_unique<LabelWindow>(handle(), design, twipsToPixels(design.bounds), font()));
}

// The image control shows its picture at its own size, without a border.
void Win32Form::addImage(const ImageDesign& design) {
    auto& window = *pictureWindows_.emplace_back(
        std::make_unique<PictureWindow>(handle(), twipsToPixels(design.bounds), false, true, systemButtonFace));
    window.setPicture(decodeWin32Picture(design.picture, design.name), true);
}

void Win32Form::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    const WindowPlacement place = twipsToPixels(design.bounds);
    HWND button = CreateWindowExW(0, L"BUTTON", widen(design.caption).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, place.left, place.top,
                                  place.width, place.height, handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (button == nullptr) throw std::runtime_error{"cannot create a button"};
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
    buttons_.push_back({button, design.tabIndex, std::move(onClick)});
}

// Made when a control first needs it: a form that draws no text never loads a font.
HFONT Win32Form::font() {
    if (!design_.font) return defaultGuiFont();
    if (!ownFont_) ownFont_ = makeFont(*design_.font);
    return ownFont_.get();
}

void Win32Form::load() {
    if (loaded_) return;
    loaded_ = true;
    if (events_.load) events_.load();
}

void Win32Form::show(ShowStyle style) {
    load();
    if (!isOpen()) return;
    ShowWindow(handle(), showCommand(design_.windowState));
    SetForegroundWindow(handle());
    focusFirstControl();
    drawNow();
    if (style == ShowStyle::Modal) runModalLoop();
}

void Win32Form::runModalLoop() {
    const ModalScope modal{toolkit_, *this};
    while (isOpen() && IsWindowVisible(handle()) != FALSE && toolkit_.handleNextMessage()) {
    }
}

void Win32Form::hide() {
    if (isOpen()) ShowWindow(handle(), SW_HIDE);
}

void Win32Form::close() {
    if (closing_ || !isOpen()) return;
    closing_ = true;
    Integer cancel = False;
    if (events_.unload) events_.unload(cancel);
    if (cancel != False) {
        closing_ = false;
        return;
    }
    toolkit_.formClosed(*this);
    window_.reset();  // its controls and timers go with it
    closing_ = false;
}

void Win32Form::setBackColor(Color color) {
    if (!isOpen()) return;
    back_ = makeBrush(color);
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    drawNow();
}

RECT Win32Form::outerRect() const {
    RECT rect{};
    GetWindowRect(handle(), &rect);
    return rect;
}

double Win32Form::width() const {
    if (!isOpen()) return 0.0;
    const RECT rect = outerRect();
    return (rect.right - rect.left) * double{twipsPerPixel};
}

double Win32Form::height() const {
    if (!isOpen()) return 0.0;
    const RECT rect = outerRect();
    return (rect.bottom - rect.top) * double{twipsPerPixel};
}

void Win32Form::setLeft(double left) {
    if (isOpen()) moveTo(twipsToPixels(left), outerRect().top);
}

void Win32Form::setTop(double top) {
    if (isOpen()) moveTo(outerRect().left, twipsToPixels(top));
}

void Win32Form::moveTo(int left, int top) {
    SetWindowPos(handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints into the windows, empties GDI's batch, then looks at the message queue without
// waiting, taking or dispatching anything: some window systems (Wine's X11 driver among them)
// hand a window's drawing to the screen only when its thread looks at the queue, and the show
// looks there only at its pumps.
void Win32Form::drawNow() const {
    if (!isOpen() || IsWindowVisible(handle()) == FALSE) return;
    RedrawWindow(handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

// The button first in the tab order takes the keyboard; a form without one keeps it itself,
// so that its key-down event sees every key.
void Win32Form::focusFirstControl() const {
    const auto first = std::ranges::min_element(buttons_, {}, &Button::tabIndex);
    SetFocus(first != buttons_.end() ? first->window : handle());
}

LRESULT Win32Form::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_.get() != window) return DefWindowProcW(window, message, wParam, lParam);  // still being made
    return onMessage(message, wParam, lParam);
}

LRESULT Win32Form::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(handle(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, back_.get());
        return 1;
    }
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(back_.get());
    case WM_GETMINMAXINFO:
        // Maximised, a form without border covers the whole screen, task bar included.
        if (design_.borderStyle == BorderStyle::None) {
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
            limits.ptMaxPosition = {0, 0};
            limits.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        }
        return 0;
    case WM_SETFOCUS:  // back on the form: hand the keyboard on to its button, as a dialog does
        if (!buttons_.empty()) focusFirstControl();
        return 0;
    case WM_MOUSEMOVE: raiseMouseMove(wParam, lParam); return 0;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        SetCapture(handle());
        return 0;
    case WM_LBUTTONUP:
        if (pressed_) {
            pressed_ = false;
            ReleaseCapture();
            if (events_.click) events_.click();
        }
        return 0;
    case WM_CAPTURECHANGED: pressed_ = false; return 0;
    case WM_KEYDOWN: raiseKeyDown(wParam); return 0;
    case WM_SYSKEYDOWN:  // Alt combinations: the event sees them, and the system still acts on them
        raiseKeyDown(wParam);
        break;
    case WM_TIMER: raiseTimer(wParam); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) raiseButtonClick(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CLOSE:  // the close box, the system menu or Alt+F4
        close();
        return 0;
    default: break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

void Win32Form::raiseMouseMove(WPARAM wParam, LPARAM lParam) {
    if (!events_.mouseMove) return;
    Integer button = mouseButtons(wParam);
    Integer shift = mouseShift(wParam);
    auto x = static_cast<float>(pixelsToScale(signedLow(lParam), design_.scaleMode));
    auto y = static_cast<float>(pixelsToScale(signedHigh(lParam), design_.scaleMode));
    events_.mouseMove(button, shift, x, y);
}

void Win32Form::raiseKeyDown(WPARAM wParam) {
    if (!events_.keyDown) return;
    auto keyCode = static_cast<Integer>(wParam & 0xFFFFU);
    Integer shift = keyShiftState();
    events_.keyDown(keyCode, shift);
}

void Win32Form::raiseTimer(WPARAM id) {
    const auto timer = std::ranges::find(timers_, id, [](const auto& candidate) { return candidate->id(); });
    if (timer != timers_.end()) (*timer)->tick();
}

void Win32Form::raiseButtonClick(HWND button) {
    const auto found = std::ranges::find(buttons_, button, &Button::window);
    if (found != buttons_.end() && found->onClick) found->onClick();
}

}  // namespace platform::win32
