#include "platform/density.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr double lowestDotsPerInch = 24.0;
constexpr double highestDotsPerInch = 960.0;

bool isScreenDensity(double dotsPerInch) {
    return std::isfinite(dotsPerInch) && dotsPerInch >= lowestDotsPerInch && dotsPerInch <= highestDotsPerInch;
}

}  // namespace

Density::Density(double dotsPerInch) : dotsPerInch_{isScreenDensity(dotsPerInch) ? dotsPerInch : designDotsPerInch} {}

int Density::pixels(double twips) const { return static_cast<int>(std::lround(twips * dotsPerInch_ / 1440.0)); }

Rect Density::pixels(const Rect& twips) const {
    return {pixels(twips.left), pixels(twips.top), pixels(twips.width), pixels(twips.height)};
}

int Density::pixels(double value, ScaleMode scale) const {
    return scale == ScaleMode::Twips ? pixels(value) : static_cast<int>(std::lround(value));
}

double Density::inScale(double pixels, ScaleMode scale) const {
    return scale == ScaleMode::Twips ? twips(pixels) : pixels;
}

int Density::fontPixels(double points) const { return static_cast<int>(std::lround(points * dotsPerInch_ / 72.0)); }

int Density::scaled(int designPixels) const {
    return std::max(1, static_cast<int>(std::lround(designPixels * factor())));
}

}  // namespace platform
