// A picture box's widget: draws its picture, or its background while it holds none. It
// answers no event, so input over it reaches nothing.
#pragma once

#include <FL/Fl_Widget.H>

#include "platform/toolkit.h"

namespace platform::fltk {

class PictureWidget final : public Fl_Widget {
public:
    PictureWidget(int x, int y, int w, int h);

    void setPicture(PictureRef picture) { picture_ = std::move(picture); }
    [[nodiscard]] const PictureRef& picture() const { return picture_; }
    void setBordered(bool bordered) { bordered_ = bordered; }
    [[nodiscard]] int borderWidth() const { return bordered_ ? 2 : 0; }

    void draw() override;
    int handle(int /*event*/) override { return 0; }

private:
    PictureRef picture_;
    bool bordered_ = false;
};

}  // namespace platform::fltk
