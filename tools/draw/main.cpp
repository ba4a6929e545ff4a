// lumitrox-draw OUTDIR: draws the saver's frame pictures and icon and writes
// them under OUTDIR (frames/*.bmp and lumitrox.ico). The output is the same,
// byte for byte, on every run; resources/ holds a committed copy.
// lumitrox-draw --theme OUTDIR: draws the desktop's theme icons from the same
// face under OUTDIR (hicolor/...), which the Linux build installs.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "pictures.hpp"
#include "theme_icons.hpp"

namespace {

void write_file(const std::filesystem::path& path, const lumitrox::draw::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error{"cannot write " + path.string()};
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool theme = argc == 3 && std::string_view{argv[1]} == "--theme";
    if (argc != 2 && !theme) {
        std::cerr << "usage: lumitrox-draw [--theme] OUTDIR\n";
        return 2;
    }
    try {
        const std::filesystem::path out_dir{argv[argc - 1]};
        for (const auto& picture : theme ? lumitrox::draw::make_theme_icons() : lumitrox::draw::make_pictures()) {
            write_file(out_dir / picture.path, picture.bytes);
        }
    } catch (const std::exception& error) {
        std::cerr << "lumitrox-draw: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
