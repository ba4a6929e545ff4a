// lumitrox-resource-data ICON-FILE OUT-DIR
// Writes the data of the module's resources for resources/windows/lumitrox.rc: the icon
// image (icon-30001.bin), its group (icon-group-1.bin) and the version record (version-1.bin).
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/winmodule/icon_resources.h"
#include "tools/winmodule/version_record.h"

namespace {

constexpr std::uint16_t iconId = 30001;

void writeResourceData(const std::filesystem::path& iconFile, const std::filesystem::path& outDir) {
    const winmodule::IconResources icon = winmodule::iconResources(winmodule::readFile(iconFile), iconId);
    winmodule::writeFile(outDir / "icon-30001.bin", icon.image);
    winmodule::writeFile(outDir / "icon-group-1.bin", icon.group);
    winmodule::writeFile(outDir / "version-1.bin", winmodule::versionRecord());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumitrox-resource-data ICON-FILE OUT-DIR\n";
        return 2;
    }
    try {
        writeResourceData(argv[1], argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lumitrox-resource-data: " << error.what() << '\n';
        return 1;
    }
}
