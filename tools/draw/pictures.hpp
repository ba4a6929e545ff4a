// The seven picture files the saver embeds, as file paths and bytes.
#pragma once

#include <string>
#include <vector>

#include "picture_files.hpp"

namespace lumitrox::draw {

struct PictureFile {
    std::string path;  // relative to the output directory
    Bytes bytes;
};

[[nodiscard]] std::vector<PictureFile> make_pictures();

}  // namespace lumitrox::draw
