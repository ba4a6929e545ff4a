// Decoders for the picture records carried in the window designs: 16-colour bitmaps and icon
// files. Every read is bounds-checked; a malformed record raises PictureFormatError naming
// the picture, so a broken build fails loudly instead of reading past its data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/design.h"
#include "platform/failure.h"

namespace platform {

// Pixels as 0x00RRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

class PictureFormatError : public Failure {
public:
    PictureFormatError(std::string_view picture, std::string_view problem);
};

// The image file inside a picture record, checked against the record's length field.
PictureData pictureRecordImage(PictureData record, std::string_view name);
// A bitmap file ("BM") or an icon file, told apart by their first bytes.
Image decodePictureRecord(PictureData record, std::string_view name);
Image decodeBitmap(PictureData file, std::string_view name);
Image decodeIcon(PictureData file, std::string_view name);

}  // namespace platform
