// What the module's version record says about it. The record itself is laid out at build
// time by tools/winmodule from these values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "resources/identity.h"
#include "resources/version.h"

namespace resources::windows {

inline constexpr std::string_view moduleFileName = "lumitrox.scr";
static_assert(moduleFileName.starts_with(programName), "the module is named after the program");

struct VersionNumber {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

inline constexpr VersionNumber fileVersion{versionMajor, versionMinor, 0, 0};
inline constexpr VersionNumber productVersion{versionMajor, versionMinor, 0, 0};
inline constexpr std::uint32_t fileOs = 4;    // 32-bit Windows
inline constexpr std::uint32_t fileType = 1;  // an application

// The one translation: Japanese, strings in UTF-16. It also names the string table.
inline constexpr std::uint16_t language = 0x0411;
inline constexpr std::uint16_t codePage = 1200;

struct VersionString {
    std::string_view key;
    std::string_view value;
};

// In the order the record lists them.
inline constexpr std::array<VersionString, 9> versionStrings{{
    {"Comments", "Don't look at a display for long time."},
    {"CompanyName", "Lumitrox team"},
    {"FileDescription", moduleFileName},
    {"LegalCopyright", "Copyright (c) the Lumitrox authors"},
    {"ProductName", programTitle},
    {"FileVersion", versionText},
    {"ProductVersion", versionText},
    {"InternalName", programName},
    {"OriginalFilename", moduleFileName},
}};

}  // namespace resources::windows
