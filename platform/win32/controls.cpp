#include "platform/win32/controls.h"

#include "platform/win32/style.h"
#include "platform/win32/native/text.h"
#include "platform/win32/picture.h"

namespace platform::win32 {
namespace {

constexpr DWORD childStyle = WS_CHILD | WS_CLIPSIBLINGS;

// Paints through BeginPaint/EndPaint for the life of one WM_PAINT.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_{window}, dc_{BeginPaint(window, &paint_)} {}
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    [[nodiscard]] HDC dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

RECT clientRect(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

void resizeTo(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT alignmentFormat(Alignment alignment) {
    switch (alignment) {
    case Alignment::Center: return DT_CENTER;
    case Alignment::Right: return DT_RIGHT;
    case Alignment::Left: return DT_LEFT;
    }
    return DT_LEFT;
}

}  // namespace

// ---- Picture boxes --------------------------------------------------------------------------------

PictureWindow::PictureWindow(HWND parent, const WindowPlacement& placement, bool bordered, bool visible,
                             Color backColor)
    : parent_{parent},
      backColor_{backColor},
      style_{childStyle},
      exStyle_{bordered ? static_cast<DWORD>(WS_EX_CLIENTEDGE) : 0U},
      place_{placement} {
    if (visible) makeWindow();
}

void PictureWindow::makeWindow() {
    back_ = makeBrush(backColor_);
    window_ = createWindow(pictureClass, exStyle_, style_ | WS_VISIBLE, L"", place_, parent_, *this);
}

void PictureWindow::setPicture(PictureRef picture) {
    picture_ = std::move(picture);
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

// An unchanged size asks nothing of the system: the show gives the box a picture of the size it
// already has at every change.
void PictureWindow::resize(Size size) {
    if (size.width == place_.width && size.height == place_.height) return;
    place_.width = size.width;
    place_.height = size.height;
    if (window_ != nullptr) resizeTo(window_, place_.width, place_.height);
}

void PictureWindow::moveTo(int left, int top) {
    place_.left = left;
    place_.top = top;
    if (window_ != nullptr) SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PictureWindow::setVisible(bool visible) {
    if (window_ == nullptr) {
        if (visible) makeWindow();
        return;
    }
    ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

LRESULT PictureWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: paint(); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The picture at the top left, the background colour around it while it is smaller than the box.
void PictureWindow::paint() {
    const PaintScope scope{window_};
    if (picture_) {
        static_cast<const Win32Picture&>(*picture_).draw(scope.dc(), 0, 0);
        ExcludeClipRect(scope.dc(), 0, 0, picture_->width(), picture_->height());
    }
    const RECT client = clientRect(window_);
    FillRect(scope.dc(), &client, back_.get());
}

// ---- Labels ---------------------------------------------------------------------------------------

LabelWindow::LabelWindow(HWND parent, const LabelDesign& design, const WindowPlacement& placement, HFONT formFont)
    : text_{widen(design.caption)},
      ownFont_{design.font ? makeFont(*design.font) : nullptr},
      font_{ownFont_ ? ownFont_.get() : formFont},
      textColor_{toColorRef(design.foreColor.value_or(systemWindowText))},
      back_{design.transparent ? nullptr : makeBrush(systemButtonFace)},
      format_{DT_NOPREFIX | DT_WORDBREAK | alignmentFormat(design.alignment)} {
    window_ = createWindow(labelClass, 0, childStyle | WS_VISIBLE, text_, placement, parent, *this);
    if (design.autoSize) sizeToText();
}

// One line of text decides the size; the box keeps its left and top.
void LabelWindow::sizeToText() {
    const ScreenDc dc = screenDc();
    const HGDIOBJ previous = SelectObject(dc.get(), font_);
    RECT extent{};
    DrawTextW(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &extent,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc.get(), previous);
    resizeTo(window_, extent.right - extent.left, extent.bottom - extent.top);
}

LRESULT LabelWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A transparent label shows the form behind it: the form answers WM_CTLCOLORSTATIC with the
// brush of its own background colour.
void LabelWindow::paint() {
    const PaintScope scope{window_};
    RECT client = clientRect(window_);
    HBRUSH background = back_.get();
    if (background == nullptr) {
        background = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window_), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(scope.dc()),
                                                           reinterpret_cast<LPARAM>(window_)));
    }
    if (background != nullptr) FillRect(scope.dc(), &client, background);
    const HGDIOBJ previous = SelectObject(scope.dc(), font_);
    SetTextColor(scope.dc(), textColor_);
    SetBkMode(scope.dc(), TRANSPARENT);
    DrawTextW(scope.dc(), text_.c_str(), static_cast<int>(text_.size()), &client, format_);
    SelectObject(scope.dc(), previous);
}

}  // namespace platform::win32
