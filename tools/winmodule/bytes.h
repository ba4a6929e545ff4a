// Little-endian bytes, UTF-16 text and whole files: what the Windows file formats are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace winmodule {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A file that is not laid out as its format demands.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void putU16(Bytes& out, std::uint16_t value);
void putU32(Bytes& out, std::uint32_t value);
void setU16(Bytes& out, std::size_t at, std::uint16_t value);
void setU32(Bytes& out, std::size_t at, std::uint32_t value);
// Zero bytes up to the next multiple of 4 of the size.
void padTo4(Bytes& out);

// Bounds-checked reads; `what` names the field in the error.
std::uint8_t getU8(ByteView in, std::size_t at, std::string_view what);
std::uint16_t getU16(ByteView in, std::size_t at, std::string_view what);
std::uint32_t getU32(ByteView in, std::size_t at, std::string_view what);
ByteView slice(ByteView in, std::size_t at, std::size_t size, std::string_view what);

std::u16string utf16(std::string_view utf8);
// The text as UTF-16LE with its terminating zero character.
void putUtf16z(Bytes& out, std::u16string_view text);

Bytes readFile(const std::filesystem::path& path);
// Writes through a temporary file, so that a failed run leaves no half-written output.
void writeFile(const std::filesystem::path& path, ByteView bytes);

}  // namespace winmodule
