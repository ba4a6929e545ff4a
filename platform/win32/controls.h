// The child windows that draw a form's controls: picture boxes (and the image control) and
// labels. They answer no input, so clicks and pointer movement over them reach no handler of
// the form, and they never take the keyboard focus.
#pragma once

#include "platform/win32/native/windows_api.h"

#include <string>

#include "platform/form_core.h"
#include "platform/win32/native/handles.h"
#include "platform/win32/native/window_procedure.h"

namespace platform::win32 {

// A picture box gets a window of its own only once it is first shown: a box that stays hidden
// (the saver's picture holders) is a plain object that keeps its picture, place and size, and
// costs the system nothing.
class PictureWindow final : public MessageTarget {
public:
    // A bordered box has the sunken 2-pixel edge of a picture box around its inner area.
    PictureWindow(HWND parent, const WindowPlacement& placement, bool bordered, bool visible, Color backColor);

    [[nodiscard]] const PictureRef& picture() const { return picture_; }
    [[nodiscard]] int left() const { return place_.left; }
    [[nodiscard]] int top() const { return place_.top; }
    // The box's own window; null while it has never been shown.
    [[nodiscard]] HWND handle() const { return window_; }
    void setPicture(PictureRef picture);
    void moveTo(int left, int top);
    // The outer size, the edge included.
    void resize(Size size);
    void setVisible(bool visible);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void makeWindow();  // shown
    void paint();

    HWND parent_;
    HWND window_ = nullptr;  // a child: destroyed with its form's window
    PictureRef picture_;
    Color backColor_;
    UniqueBrush back_;  // made with the window
    DWORD style_;
    DWORD exStyle_;
    WindowPlacement place_;  // pixels in the form's inner area, frame included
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
