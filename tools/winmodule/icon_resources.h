// The module's icon resources, taken from the program's icon file.
#pragma once

#include <cstdint>

#include "tools/winmodule/bytes.h"

namespace winmodule {

struct IconResources {
    Bytes image;  // the icon resource: the image exactly as the icon file stores it
    Bytes group;  // the icon group resource naming it
};

// The file must hold one image. The group entry takes planes and bits per pixel from the
// image's own header, since icon files often leave them 0 in their directory.
IconResources iconResources(ByteView iconFile, std::uint16_t iconId);

}  // namespace winmodule
