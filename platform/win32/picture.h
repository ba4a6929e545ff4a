// A decoded picture kept as a 32-bit device-independent bitmap, made once when its window is
// built; drawing hands the same pixels to GDI every time, nothing is decoded again.
#pragma once

#include "platform/win32/native/windows_api.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/density.h"
#include "platform/toolkit.h"
#include "platform/win32/native/handles.h"

namespace platform::win32 {

class Win32Picture final : public Picture {
public:
    Win32Picture(int width, int height, std::vector<std::uint32_t> pixels);

    [[nodiscard]] int width() const override { return width_; }
    [[nodiscard]] int height() const override { return height_; }
    void draw(HDC dc, int x, int y) const;

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;  // 0x00RRGGBB, top row first: the layout of a 32-bit DIB
    BITMAPINFO info_{};
};

// Scaled from its 96-dpi drawing to the density the system reports (see platform/image.h).
std::shared_ptr<const Win32Picture> decodeWin32Picture(PictureData record, std::string_view name,
                                                       const Density& density);

// The icon of a picture record holding an icon file, made from its first image as it is stored.
UniqueIcon makeIcon(PictureData record, std::string_view name);

}  // namespace platform::win32
