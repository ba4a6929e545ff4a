// Little-endian fields of a file held in memory, every read checked against the file's end.
// Shared by the picture decoders, the Windows icon loader and the build's Windows tools; each
// owner says how a failure is told, by making the exception that the reader throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// MakeError: a callable taking the problem as a std::string and returning the exception.
template <typename MakeError>
class ByteReader {
public:
    ByteReader(std::span<const std::byte> data, MakeError makeError) : data_{data}, makeError_{makeError} {}

    [[nodiscard]] std::size_t size() const { return data_.size(); }

    // The bytes at `at`, checked once, for reads of many of them.
    [[nodiscard]] std::span<const std::byte> bytes(std::size_t at, std::size_t count, std::string_view what) const {
        if (at > data_.size() || count > data_.size() - at) {
            fail("truncated " + std::string{what} + ": needs " + std::to_string(count) + " bytes at offset " +
                 std::to_string(at) + ", the data holds " + std::to_string(data_.size()));
        }
        return data_.subspan(at, count);
    }

    void require(std::size_t at, std::size_t count, std::string_view what) const { (void)bytes(at, count, what); }

    [[nodiscard]] std::uint8_t u8(std::size_t at, std::string_view what = "header") const {
        return std::to_integer<std::uint8_t>(bytes(at, 1, what)[0]);
    }
    [[nodiscard]] std::uint16_t u16(std::size_t at, std::string_view what = "header") const {
        return static_cast<std::uint16_t>(little(bytes(at, 2, what)));
    }
    [[nodiscard]] std::uint32_t u32(std::size_t at, std::string_view what = "header") const {
        return little(bytes(at, 4, what));
    }
    [[nodiscard]] std::int32_t i32(std::size_t at, std::string_view what = "header") const {
        return static_cast<std::int32_t>(u32(at, what));
    }

    [[noreturn]] void fail(const std::string& problem) const { throw makeError_(problem); }

private:
    static std::uint32_t little(std::span<const std::byte> field) {
        std::uint32_t value = 0;
        for (std::size_t i = field.size(); i-- > 0;) value = value << 8U | std::to_integer<std::uint32_t>(field[i]);
        return value;
    }

    std::span<const std::byte> data_;
    MakeError makeError_;
};

}  // namespace platform
