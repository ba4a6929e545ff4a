// The screen's density, which sets how many pixels the designs' places and sizes take. A twip
// is 1/1440 of an inch, so a screen of d dots per inch has 1440 / d twips to the pixel: 15 at
// 96 dpi, where the designs were drawn, 7.5 at 192. Fonts are sized in points (1/72 inch) and
// pictures, drawn for 96 dpi, grow by d / 96.
#pragma once

#include <optional>
#include <string_view>

#include "platform/design.h"

namespace platform {

class Density {
public:
    static constexpr double designDotsPerInch = 96.0;

    constexpr Density() = default;
    // A density outside what a screen has (below 24 or above 960 dpi) is not taken: 96.
    explicit Density(double dotsPerInch);
    // The density a setting's text names ("192", "144.5"); 96 for none or for one that is no
    // screen's.
    static Density fromSetting(std::optional<std::string_view> text);

    [[nodiscard]] double dotsPerInch() const { return dotsPerInch_; }
    [[nodiscard]] double twipsPerPixel() const { return 1440.0 / dotsPerInch_; }
    // How many times larger than at 96 dpi: 2 at 192 dpi.
    [[nodiscard]] double factor() const { return dotsPerInch_ / designDotsPerInch; }

    // Twips to whole pixels, rounded to the nearest.
    [[nodiscard]] int pixels(double twips) const;
    [[nodiscard]] Rect pixels(const Rect& twips) const;
    [[nodiscard]] double twips(double pixels) const { return pixels * twipsPerPixel(); }
    // A value in a form's scale to pixels, and back.
    [[nodiscard]] int pixels(double value, ScaleMode scale) const;
    [[nodiscard]] double inScale(double pixels, ScaleMode scale) const;
    // A font's size in points to pixels.
    [[nodiscard]] int fontPixels(double points) const;
    // A length drawn in pixels at 96 dpi (a picture's side, a default font size) at this density,
    // never below one pixel.
    [[nodiscard]] int scaled(int designPixels) const;

private:
    double dotsPerInch_ = designDotsPerInch;
};

}  // namespace platform
