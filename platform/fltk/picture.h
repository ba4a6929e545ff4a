// A picture held as an FLTK image. Its record is read and checked when its window is built;
// its pixels are expanded at its first draw, so a run that never shows it (a preview, a second
// instance) never pays for them. FLTK keeps the server-side copy after the first draw, so
// showing it again copies nothing.
#pragma once

#include <memory>
#include <string_view>

#include <FL/Fl_RGB_Image.H>

#include "platform/image.h"
#include "platform/toolkit.h"

namespace platform::fltk {

class FltkPicture final : public Picture {
public:
    explicit FltkPicture(const IndexedImage& stored) : stored_{stored} {}

    [[nodiscard]] int width() const override { return stored_.width; }
    [[nodiscard]] int height() const override { return stored_.height; }
    // The image, expanded on the first call.
    [[nodiscard]] const Fl_RGB_Image& image() const;
    void draw(int x, int y) const { const_cast<Fl_RGB_Image&>(image()).draw(x, y); }

private:
    IndexedImage stored_;  // refers to the program's own record, which lives as long as it
    // Expanded on demand: the picture stays immutable to everyone who shares it.
    mutable std::unique_ptr<unsigned char[]> rgb_;  // the image's pixels; FLTK reads them without copying
    mutable std::unique_ptr<Fl_RGB_Image> image_;
};

std::shared_ptr<const FltkPicture> decodeFltkPicture(PictureData record, std::string_view name);

}  // namespace platform::fltk
