#include "tools/winmodule/bytes.h"

#include <fstream>
#include <iterator>

#include "platform/byte_reader.h"

namespace winmodule {

void putU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
}

void putU32(Bytes& out, std::uint32_t value) {
    putU16(out, static_cast<std::uint16_t>(value));
    putU16(out, static_cast<std::uint16_t>(value >> 16U));
}

void setU16(Bytes& out, std::size_t at, std::uint16_t value) {
    out.at(at) = static_cast<std::uint8_t>(value);
    out.at(at + 1) = static_cast<std::uint8_t>(value >> 8U);
}

void setU32(Bytes& out, std::size_t at, std::uint32_t value) {
    setU16(out, at, static_cast<std::uint16_t>(value));
    setU16(out, at + 2, static_cast<std::uint16_t>(value >> 16U));
}

void padTo4(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

namespace {

// A failure names the field and where it was looked for.
auto readerOf(ByteView in) {
    return platform::ByteReader{std::as_bytes(in), [](const std::string& problem) { return FormatError{problem}; }};
}

}  // namespace

ByteView slice(ByteView in, std::size_t at, std::size_t size, std::string_view what) {
    readerOf(in).require(at, size, what);
    return in.subspan(at, size);
}

std::uint8_t getU8(ByteView in, std::size_t at, std::string_view what) { return readerOf(in).u8(at, what); }

std::uint16_t getU16(ByteView in, std::size_t at, std::string_view what) { return readerOf(in).u16(at, what); }

std::uint32_t getU32(ByteView in, std::size_t at, std::string_view what) { return readerOf(in).u32(at, what); }

namespace {

// How many bytes the UTF-8 sequence that starts with `lead` has; 0 for a byte that starts none.
std::size_t sequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5U) == 0x6) return 2;
    if ((lead >> 4U) == 0xE) return 3;
    if ((lead >> 3U) == 0x1E) return 4;
    return 0;
}

}  // namespace

std::u16string utf16(std::string_view utf8) {
    std::u16string text;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[at]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || at + length > utf8.size()) throw FormatError{"text is not valid UTF-8"};
        char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(utf8[at + i]);
            if ((next & 0xC0U) != 0x80U) throw FormatError{"text is not valid UTF-8"};
            code = code << 6U | (next & 0x3FU);
        }
        at += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800U + (code >> 10U)));
            text.push_back(static_cast<char16_t>(0xDC00U + (code & 0x3FFU)));
        } else {
            text.push_back(static_cast<char16_t>(code));
        }
    }
    return text;
}

void putUtf16z(Bytes& out, std::u16string_view text) {
    for (const char16_t c : text) putU16(out, c);
    putU16(out, 0);
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    if (!in) throw std::runtime_error{"cannot read " + path.string()};
    return Bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void writeFile(const std::filesystem::path& path, ByteView bytes) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out{temporary, std::ios::binary | std::ios::trunc};
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error{"cannot write " + temporary.string()};
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace winmodule
