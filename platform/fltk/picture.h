// A decoded picture held as an FLTK image, made once when its window is built; FLTK keeps
// the server-side copy after the first draw, so showing it again copies nothing.
#pragma once

#include <memory>
#include <string_view>

#include <FL/Fl_RGB_Image.H>

#include "platform/density.h"
#include "platform/toolkit.h"

namespace platform::fltk {

class FltkPicture final : public Picture {
public:
    FltkPicture(int width, int height, std::unique_ptr<unsigned char[]> rgb);

    [[nodiscard]] int width() const override { return image_->w(); }
    [[nodiscard]] int height() const override { return image_->h(); }
    [[nodiscard]] const Fl_RGB_Image& image() const { return *image_; }
    void draw(int x, int y) const { image_->draw(x, y); }

private:
    std::unique_ptr<unsigned char[]> rgb_;  // the image's pixels; FLTK reads them without copying
    std::unique_ptr<Fl_RGB_Image> image_;
};

// Scaled from its 96-dpi drawing to the screen's density (see platform/image.h).
std::shared_ptr<const FltkPicture> decodeFltkPicture(PictureData record, std::string_view name, const Density& density);

}  // namespace platform::fltk
