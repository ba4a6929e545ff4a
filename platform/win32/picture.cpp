#include "platform/win32/picture.h"

#include <memory>
#include <string>

#include "platform/byte_reader.h"
#include "platform/image.h"

namespace platform::win32 {
namespace {

// The first image of an icon file: its directory entry gives the size and the offset.
PictureData firstIconImage(PictureData file, std::string_view name) {
    const ByteReader in{file, [name](const std::string& problem) { return PictureFormatError{name, problem}; }};
    constexpr std::size_t entry = 6;
    const std::size_t size = in.u32(entry + 8, "icon directory");
    if (size == 0) in.fail("icon image is empty");
    return in.bytes(in.u32(entry + 12, "icon directory"), size, "icon image");
}

}  // namespace

Win32Picture::Win32Picture(int width, int height, std::vector<std::uint32_t> pixels)
    : width_{width}, height_{height}, pixels_{std::move(pixels)} {
    BITMAPINFOHEADER& header = info_.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;  // top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
}

void Win32Picture::draw(HDC dc, int x, int y) const {
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width_), static_cast<DWORD>(height_), 0, 0, 0,
                      static_cast<UINT>(height_), pixels_.data(), &info_, DIB_RGB_COLORS);
}

std::shared_ptr<const Win32Picture> decodeWin32Picture(PictureData record, std::string_view name,
                                                       const Density& density) {
    Image image = decodePictureRecord(record, name);
    const int width = density.scaled(image.width);
    const int height = density.scaled(image.height);
    if (width != image.width || height != image.height) image = scaleNearest(image, width, height);
    // Not make_shared: built without run-time type information, it needs the library's
    // shared-pointer object (a mutex pool and a hash, about 5 KB of the module) to find its tag.
    return std::make_unique<const Win32Picture>(image.width, image.height, std::move(image.pixels));
}

UniqueIcon makeIcon(PictureData record, std::string_view name) {
    const PictureData image = firstIconImage(pictureRecordImage(record, name), name);
    // The resource form of an icon image is the image as an icon file stores it; the system
    // reads it and does not keep the pointer. 0x00030000 is the icon format's version.
    auto* bits = reinterpret_cast<PBYTE>(const_cast<std::byte*>(image.data()));
    UniqueIcon icon{
        CreateIconFromResourceEx(bits, static_cast<DWORD>(image.size()), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR)};
    if (!icon) throw PictureFormatError{name, "the system cannot make an icon of it"};
    return icon;
}

}  // namespace platform::win32
