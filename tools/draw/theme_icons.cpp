#include "theme_icons.hpp"

#include <png.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "character.hpp"

namespace lumitrox::draw {
namespace {

// Sizes that are whole multiples of the program icon show its pixel art, each pixel a square
// block, so they stay as crisp as the program icon; 24 and 48 are drawn afresh from the same
// shapes at their own size, one ink a pixel.
constexpr std::array<int, 2> drawn_sizes{24, 48};
constexpr std::array<int, 4> multiples{1, 2, 4, 8};

// At 16 pixels the shapes lose the eyes and break the outline, so the smallest icon is drawn
// by hand, pixel by pixel: the same face with its curl, sleepy eyes, cheeks and open mouth.
// . field, O outline, D dark, B body, W white, R red.
constexpr std::array<std::string_view, 16> small_face{
    ".......OOO......", "......OBBO......", "....OOOBOOOO....", "...OBBBBBBBBO...",
    "..OBBBBBBBBBBO..", ".OBBBBBBBBBBBBO.", ".OBBDDDBBDDDBBO.", "OBBBWWWBBWWWBBBO",
    "OBBBWDWBBWDWBBBO", "OBRRBBBBBBBBRRBO", "OBRRBBDDDDBBRRBO", ".OBBBBDRRDBBBBO.",
    ".OBBBBBDDBBBBBO.", "..OBBBBBBBBBBO..", "...OOBBBBBBOO...", ".....OOOOOO.....",
};

Ink ink_of(char pixel) {
    switch (pixel) {
    case '.': return Ink::Field;
    case 'O': return Ink::Outline;
    case 'D': return Ink::Dark;
    case 'B': return Ink::Body;
    case 'W': return Ink::White;
    case 'R': return Ink::Red;
    default: throw std::logic_error{"the small face has a pixel of no ink"};
    }
}

InkImage draw_small_face() {
    InkImage face{static_cast<int>(small_face.size()), static_cast<int>(small_face.size()), Ink::Field};
    for (std::size_t row = 0; row < small_face.size(); ++row) {
        if (small_face[row].size() != small_face.size()) throw std::logic_error{"the small face is not square"};
        for (std::size_t col = 0; col < small_face[row].size(); ++col) {
            face.set(static_cast<int>(col), static_cast<int>(row), ink_of(small_face[row][col]));
        }
    }
    return face;
}

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// The field around the face is transparent; every ink of the face is opaque.
Rgba pixel_colour(Ink ink) {
    if (ink == Ink::Field) return {};
    const Colour colour = icon_colour(ink);
    return {static_cast<std::uint8_t>(colour >> 16U), static_cast<std::uint8_t>(colour >> 8U),
            static_cast<std::uint8_t>(colour), 0xFF};
}

// Four bytes a pixel, red first, top row first; each pixel of the art a block of `scale`.
std::vector<std::uint8_t> rgba_rows(const InkImage& art, int scale) {
    std::vector<std::uint8_t> rgba;
    const int size = art.width() * scale;
    rgba.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const Rgba pixel = pixel_colour(art.at(col / scale, row / scale));
            rgba.insert(rgba.end(), {pixel.red, pixel.green, pixel.blue, pixel.alpha});
        }
    }
    return rgba;
}

Bytes encode_png(const InkImage& art, int scale) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(art.width() * scale);
    png.height = static_cast<png_uint_32>(art.height() * scale);
    png.format = PNG_FORMAT_RGBA;
    const std::vector<std::uint8_t> rgba = rgba_rows(art, scale);
    png_alloc_size_t size = 0;
    // Asked once for the size, then written; libpng frees its own state either way.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        throw std::runtime_error{std::string{"cannot encode a PNG: "} + png.message};
    }
    Bytes bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        throw std::runtime_error{std::string{"cannot encode a PNG: "} + png.message};
    }
    bytes.resize(size);
    return bytes;
}

std::string hex_colour(Colour colour) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(colour >> static_cast<unsigned>(shift)) & 0xFU];
    return text;
}

// One rectangle for each run of pixels of one ink along a row of the art, drawn with crisp
// edges: at any size the picture is the pixel art, never smoothed.
Bytes encode_svg(const InkImage& art) {
    const std::string side = std::to_string(art.width());
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                      "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < art.height(); ++row) {
        for (int col = 0; col < art.width();) {
            const Ink ink = art.at(col, row);
            int end = col + 1;
            while (end < art.width() && art.at(end, row) == ink) ++end;
            if (ink != Ink::Field) {
                svg += "<rect x=\"" + std::to_string(col) + "\" y=\"" + std::to_string(row) + "\" width=\"" +
                       std::to_string(end - col) + "\" height=\"1\" fill=\"" + hex_colour(icon_colour(ink)) + "\"/>\n";
            }
            col = end;
        }
    }
    svg += "</svg>\n";
    return {svg.begin(), svg.end()};
}

std::string png_path(int size) {
    const std::string side = std::to_string(size);
    return "hicolor/" + side + "x" + side + "/apps/lumitrox.png";
}

}  // namespace

std::vector<PictureFile> make_theme_icons() {
    std::vector<PictureFile> files;
    files.push_back({png_path(static_cast<int>(small_face.size())), encode_png(draw_small_face(), 1)});
    for (const int size : drawn_sizes) files.push_back({png_path(size), encode_png(draw_icon(size), 1)});
    const InkImage art = draw_icon(icon_size);
    for (const int scale : multiples) files.push_back({png_path(icon_size * scale), encode_png(art, scale)});
    files.push_back({"hicolor/scalable/apps/lumitrox.svg", encode_svg(art)});
    return files;
}

}  // namespace lumitrox::draw
