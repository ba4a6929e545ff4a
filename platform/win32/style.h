// Colours and fonts of the designs in GDI's terms.
#pragma once

#include "platform/win32/native/windows_api.h"

#include "platform/design.h"
#include "platform/win32/native/handles.h"

namespace platform::win32 {

// 0x00BBGGRR is already a COLORREF; with the top bit set the low byte names a system colour.
COLORREF toColorRef(Color color);
UniqueBrush makeBrush(Color color);

// A font of the design at the screen's resolution.
UniqueFont makeFont(const Font& font);
// The system's dialog font, for a form whose design names none; owned by the system.
HFONT defaultGuiFont();

}  // namespace platform::win32
