#include "tools/winmodule/icon_resources.h"

namespace winmodule {
namespace {

constexpr std::size_t directorySize = 6;
constexpr std::size_t imageHeaderSize = 40;

}  // namespace

IconResources iconResources(ByteView iconFile, std::uint16_t iconId) {
    if (getU16(iconFile, 0, "icon reserved field") != 0 || getU16(iconFile, 2, "icon type") != 1) {
        throw FormatError{"not an icon file"};
    }
    if (getU16(iconFile, 4, "icon image count") != 1) throw FormatError{"the icon file must hold exactly one image"};
    const std::size_t entry = directorySize;
    const std::uint8_t width = getU8(iconFile, entry, "icon width");
    const std::uint8_t height = getU8(iconFile, entry + 1, "icon height");
    const std::uint8_t colours = getU8(iconFile, entry + 2, "icon colour count");
    const std::uint32_t size = getU32(iconFile, entry + 8, "icon image size");
    const std::uint32_t offset = getU32(iconFile, entry + 12, "icon image offset");
    const ByteView image = slice(iconFile, offset, size, "icon image");
    if (getU32(image, 0, "icon image header size") != imageHeaderSize) {
        throw FormatError{"the icon image must start with a 40-byte header"};
    }
    const std::uint16_t planes = getU16(image, 12, "icon image planes");
    const std::uint16_t bits = getU16(image, 14, "icon image bits per pixel");

    IconResources resources;
    resources.image.assign(image.begin(), image.end());
    putU16(resources.group, 0);  // reserved
    putU16(resources.group, 1);  // an icon
    putU16(resources.group, 1);  // one entry
    resources.group.push_back(width);
    resources.group.push_back(height);
    resources.group.push_back(colours);
    resources.group.push_back(0);
    putU16(resources.group, planes);
    putU16(resources.group, bits);
    putU32(resources.group, size);
    putU16(resources.group, iconId);
    return resources;
}

}  // namespace winmodule
