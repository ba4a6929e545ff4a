#include "tools/winmodule/version_record.h"

#include <cstdio>
#include <functional>
#include <limits>

#include "resources/windows/version_info.h"

namespace winmodule {
namespace {

namespace info = resources::windows;

enum class ValueType : std::uint16_t { Binary = 0, Text = 1 };

using Children = std::function<void(Bytes&)>;

std::uint16_t length16(std::size_t length, std::string_view what) {
    if (length > std::numeric_limits<std::uint16_t>::max()) throw FormatError{std::string{what} + " too long"};
    return static_cast<std::uint16_t>(length);
}

// One block: its length, the length of its value, the value's type and its key, then the
// value and the children, each on a 4-byte boundary. The length covers the block up to the end
// of its last child, padding between the parts included.
void putBlock(Bytes& out, std::string_view key, ValueType type, ByteView value, std::uint16_t valueLength,
              const Children& children = {}) {
    padTo4(out);
    const std::size_t start = out.size();
    putU16(out, 0);  // the length, known at the end
    putU16(out, valueLength);
    putU16(out, static_cast<std::uint16_t>(type));
    putUtf16z(out, utf16(key));
    if (!value.empty()) {
        padTo4(out);
        out.insert(out.end(), value.begin(), value.end());
    }
    if (children) children(out);
    setU16(out, start, length16(out.size() - start, key));
}

Bytes fixedFileInfo() {
    const auto high = [](const info::VersionNumber& v) { return static_cast<std::uint32_t>(v.major << 16U | v.minor); };
    const auto low = [](const info::VersionNumber& v) {
        return static_cast<std::uint32_t>(v.build << 16U | v.revision);
    };
    Bytes fixed;
    putU32(fixed, 0xFEEF04BD);  // signature
    putU32(fixed, 0x00010000);  // structure version 1.0
    putU32(fixed, high(info::fileVersion));
    putU32(fixed, low(info::fileVersion));
    putU32(fixed, high(info::productVersion));
    putU32(fixed, low(info::productVersion));
    putU32(fixed, 0);  // flags mask
    putU32(fixed, 0);  // flags
    putU32(fixed, info::fileOs);
    putU32(fixed, info::fileType);
    putU32(fixed, 0);  // subtype
    putU32(fixed, 0);  // date, high
    putU32(fixed, 0);  // date, low
    return fixed;
}

void putTranslation(Bytes& out) {
    Bytes translation;
    putU16(translation, info::language);
    putU16(translation, info::codePage);
    putBlock(out, "VarFileInfo", ValueType::Binary, {}, 0, [&](Bytes& children) {
        putBlock(children, "Translation", ValueType::Binary, translation, length16(translation.size(), "Translation"));
    });
}

// The table is named by the translation: language and code page as eight hex digits.
std::string tableName() {
    char name[9];
    std::snprintf(name, sizeof name, "%04X%04X", info::language, info::codePage);
    return name;
}

void putStrings(Bytes& out) {
    putBlock(out, "StringFileInfo", ValueType::Text, {}, 0, [](Bytes& tables) {
        putBlock(tables, tableName(), ValueType::Text, {}, 0, [](Bytes& strings) {
            for (const info::VersionString& entry : info::versionStrings) {
                Bytes value;
                putUtf16z(value, utf16(entry.value));
                putBlock(strings, entry.key, ValueType::Text, value, length16(value.size(), entry.key));
            }
        });
    });
}

}  // namespace

Bytes versionRecord() {
    const Bytes fixed = fixedFileInfo();
    Bytes record;
    putBlock(record, "VS_VERSION_INFO", ValueType::Binary, fixed, length16(fixed.size(), "fixed file information"),
             [](Bytes& children) {
                 putTranslation(children);
                 putStrings(children);
             });
    return record;
}

}  // namespace winmodule
