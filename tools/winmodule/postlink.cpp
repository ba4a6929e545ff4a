// lumitrox-postlink LINKED-IMAGE MODULE
// Gives the linked image what no linker writes: code page 1200 (UTF-16) in every resource
// data entry, and the program title as the module's description string, pointed to by data
// directory entry 7. Then the checksum is made right again and the module written.
#include <algorithm>
#include <exception>
#include <iostream>

#include "resources/identity.h"
#include "tools/winmodule/pe_image.h"

namespace {

constexpr std::uint32_t unicodeCodePage = 1200;

// The description is read in code page 932, which agrees with ASCII on printable characters.
std::string_view descriptionText() {
    constexpr std::string_view title = resources::programTitle;
    static_assert(std::ranges::all_of(title, [](char c) { return c >= 0x20 && c < 0x7F; }),
                  "the title must be plain ASCII to be written as code page 932 unchanged");
    return title;
}

void patchModule(const std::filesystem::path& linked, const std::filesystem::path& module) {
    winmodule::PeImage image{winmodule::readFile(linked)};
    if (image.setResourceCodePages(unicodeCodePage) == 0) throw winmodule::FormatError{"the image has no resources"};
    image.setDescription(descriptionText());
    image.updateChecksum();
    winmodule::writeFile(module, image.bytes());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumitrox-postlink LINKED-IMAGE MODULE\n";
        return 2;
    }
    try {
        patchModule(argv[1], argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lumitrox-postlink: " << error.what() << '\n';
        return 1;
    }
}
