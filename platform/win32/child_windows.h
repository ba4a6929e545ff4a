// The child windows that draw a form's controls: picture boxes (and the image control) and
// labels. They answer no input, so clicks and pointer movement over them reach no handler of
// the form, and they never take the keyboard focus.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>

#include "platform/toolkit.h"
#include "platform/win32/handles.h"
#include "platform/win32/window_procedure.h"

namespace platform::win32 {

class PictureWindow final : public MessageTarget {
public:
    // A bordered box has the sunken 2-pixel edge of a picture box around its inner area.
    PictureWindow(HWND parent, const WindowPlacement& placement, bool bordered, bool visible, Color backColor);

    [[nodiscard]] const PictureRef& picture() const { return picture_; }
    [[nodiscard]] int left() const { return left_; }
    [[nodiscard]] int top() const { return top_; }
    // With auto-size the box takes the picture's size (plus its border) and keeps its place.
    void setPicture(PictureRef picture, bool autoSize);
    void moveTo(int left, int top);
    void setVisible(bool visible);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void paint();

    HWND window_ = nullptr;  // a child: destroyed with its form's window
    PictureRef picture_;
    UniqueBrush back_;
    DWORD style_;
    DWORD exStyle_;
    int left_;  // pixels in the form's inner area
    int top_;
};

class LabelWindow final : public MessageTarget {
public:
    // `font` is the design's own font if it names one; otherwise `formFont`, which the form keeps.
    LabelWindow(HWND parent, const LabelDesign& design, const WindowPlacement& placement, HFONT formFont);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void sizeToText();
    void paint();

    HWND window_ = nullptr;  // a child: destroyed with its form's window
    std::wstring text_;
    UniqueFont ownFont_;
    HFONT font_;
    COLORREF textColor_;
    UniqueBrush back_;  // only for an opaque label; a transparent one shows the form's colour
    UINT format_;
};

}  // namespace platform::win32
