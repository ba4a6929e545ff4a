/*
 * Unpacks a decoded picture record into three bytes per pixel and wraps them in an FLTK image that
 * shares the owner's buffer.
 */
#include "platform/fltk/fltk_picture.h"

#include "platform/image.h"

namespace platform::fltk {

// Fl_RGB_Image points at the bytes without copying them, so rgb_ must be initialised before image_
// and stay unchanged while it lives.
FltkPicture::FltkPicture(int width, int height, std::vector<unsigned char> rgb)
    : rgb_{std::move(rgb)}, image_{std::make_unique<Fl_RGB_Image>(rgb_.data(), width, height, 3)} {}

std::shared_ptr<const FltkPicture> decodeFltkPicture(PictureData record, std::string_view name) {
    const Image image = decodePictureRecord(record, name);
    std::vector<unsigned char> rgb(image.pixels.size() * 3);
    auto out = rgb.begin();
    // The top byte is dropped: 0xFF112233 becomes 0x11, 0x22, 0x33.
    for (const std::uint32_t pixel : image.pixels) {
        *out++ = static_cast<unsigned char>(pixel >> 16U);
        *out++ = static_cast<unsigned char>(pixel >> 8U);
        *out++ = static_cast<unsigned char>(pixel);
    }
    return std::make_shared<const FltkPicture>(image.width, image.height, std::move(rgb));
}

}  // namespace platform::fltk
