// lumitrox-icon-png ICON PNG: writes the program icon as a PNG file for the desktop's icon
// theme. The icon is read with the program's own decoder, so the PNG shows exactly the
// pixels the program shows; libpng writes the file.
#include <png.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image.h"

namespace {

std::vector<std::byte> readFile(const std::string& path) {
    std::ifstream in{path, std::ios::binary};
    if (!in) throw std::runtime_error{"cannot read " + path};
    const std::vector<char> bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    std::vector<std::byte> data(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) data[i] = static_cast<std::byte>(bytes[i]);
    return data;
}

// Three bytes a pixel, red first, top row first: libpng's RGB layout.
std::vector<png_byte> rgbRows(const platform::Image& image) {
    std::vector<png_byte> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const std::uint32_t pixel : image.pixels) {
        rgb.push_back(static_cast<png_byte>(pixel >> 16U));
        rgb.push_back(static_cast<png_byte>(pixel >> 8U));
        rgb.push_back(static_cast<png_byte>(pixel));
    }
    return rgb;
}

void writePng(const platform::Image& image, const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const std::vector<png_byte> rgb = rgbRows(image);
    // libpng frees its own state, whether it succeeds or not.
    if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        throw std::runtime_error{"cannot write " + path + ": " + png.message};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumitrox-icon-png ICON PNG\n";
        return 2;
    }
    try {
        const std::string iconPath{argv[1]};
        const std::vector<std::byte> icon = readFile(iconPath);
        writePng(platform::expand(platform::readIcon(icon, iconPath)), argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lumitrox-icon-png: " << error.what() << '\n';
        return 1;
    }
}
