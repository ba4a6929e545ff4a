// Writes the fuzzers' seeds into a folder: our own pictures (as records and as the bitmap and
// icon files inside them), the small files the decoders' tests build, and every malformed
// record of those tests. Each goes to record/, and its image part to bitmap/ or icon/.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "resources/pictures.h"
#include "tests/support/picture_fixtures.h"

namespace {

using testing_support::Bytes;

void write(const std::filesystem::path& path, platform::PictureData bytes) {
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error{"cannot write " + path.string()};
}

// The record as it is, and the bytes after its header where a decoder would get them.
void writeRecord(const std::filesystem::path& folder, const std::string& name, platform::PictureData record) {
    write(folder / "record" / name, record);
    if (record.size() < 8) return;
    const platform::PictureData image = record.subspan(8);
    const bool bitmap = image.size() >= 2 && image[0] == std::byte{'B'} && image[1] == std::byte{'M'};
    write(folder / (bitmap ? "bitmap" : "icon") / name, image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path folder{argv[1]};
        for (const char* kind : {"record", "bitmap", "icon"}) std::filesystem::create_directories(folder / kind);
        for (int k = 0; k < 6; ++k) writeRecord(folder, "frame-" + std::to_string(k), resources::framePictureRecord(k));
        writeRecord(folder, "program-icon", resources::iconPictureRecord());
        writeRecord(folder, "small-bitmap", testing_support::record(testing_support::smallBitmap()));
        writeRecord(folder, "full-row-bitmap", testing_support::record(testing_support::fullRowBitmap()));
        writeRecord(folder, "small-icon", testing_support::record(testing_support::smallIcon()));
        int index = 0;
        for (const auto& malformed : testing_support::malformedPictures()) {
            writeRecord(folder, "malformed-" + std::to_string(index++), malformed.record);
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
}
