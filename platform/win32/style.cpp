#include "platform/win32/style.h"

#include <cmath>

#include "platform/failure.h"
#include "platform/win32/native/text.h"

namespace platform::win32 {

COLORREF toColorRef(Color color) {
    if (isSystemColor(color)) return GetSysColor(static_cast<int>(color & 0xFFU));
    return color & 0x00FFFFFFU;
}

UniqueBrush makeBrush(Color color) {
    UniqueBrush brush{CreateSolidBrush(toColorRef(color))};
    if (!brush) throw Failure{"cannot create a brush"};
    return brush;
}

// Points to a cell height in pixels, negative so that GDI matches the character height.
UniqueFont makeFont(const Font& font) {
    const int dotsPerInch = GetDeviceCaps(screenDc().get(), LOGPIXELSY);
    const auto height = static_cast<int>(-std::lround(font.points * dotsPerInch / 72.0));
    UniqueFont made{CreateFontW(height, 0, 0, 0, font.weight, font.italic ? TRUE : FALSE, FALSE, FALSE,
                                static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, widen(font.face).c_str())};
    if (!made) throw Failure{"cannot create a font"};
    return made;
}

HFONT defaultGuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace platform::win32
