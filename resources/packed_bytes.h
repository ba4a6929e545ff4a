// Run-length packing of the picture records carried in the program. The frames are mostly
// long runs of one colour, so packed they take about a fifth of their size. The build packs
// each record at compile time and checks there that it unpacks to the same bytes; the program
// unpacks a record once, the first time a window design asks for it.
//
// The packed form is a sequence of blocks, each a control byte c followed by
//   - for c < 128: c + 1 bytes, taken as they are;
//   - for c >= 128: one byte, standing for c - 125 copies of itself (3 to 130).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "platform/design.h"

namespace resources {

inline constexpr std::size_t shortestRun = 3;
inline constexpr std::size_t longestRun = 130;
inline constexpr std::size_t longestLiteral = 128;
inline constexpr unsigned runBias = 125;  // control byte of a run = its length + runBias

constexpr std::size_t runLength(std::span<const unsigned char> data, std::size_t at) {
    std::size_t length = 1;
    while (at + length < data.size() && length < longestRun && data[at + length] == data[at]) ++length;
    return length;
}

// Hands every byte of the packed form of `data` to `emit`, in order.
template <typename Emit>
constexpr void pack(std::span<const unsigned char> data, Emit emit) {
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t run = runLength(data, at);
        if (run >= shortestRun) {
            emit(static_cast<unsigned char>(run + runBias));
            emit(data[at]);
            at += run;
            continue;
        }
        // Bytes as they are, up to the next run worth a block of its own.
        std::size_t end = at + 1;
        while (end < data.size() && end - at < longestLiteral && runLength(data, end) < shortestRun) ++end;
        emit(static_cast<unsigned char>(end - at - 1));
        for (; at < end; ++at) emit(data[at]);
    }
}

constexpr std::size_t packedSize(std::span<const unsigned char> data) {
    std::size_t size = 0;
    pack(data, [&size](unsigned char) { ++size; });
    return size;
}

template <std::size_t Size>
constexpr std::array<unsigned char, Size> packed(std::span<const unsigned char> data) {
    std::array<unsigned char, Size> out{};
    std::size_t at = 0;
    pack(data, [&out, &at](unsigned char byte) { out.at(at++) = byte; });
    return out;
}

// Fills `out` from packed data; false unless the data fills it exactly.
constexpr bool unpack(std::span<const unsigned char> packedData, std::span<unsigned char> out) {
    std::size_t in = 0;
    std::size_t written = 0;
    while (in < packedData.size()) {
        const unsigned control = packedData[in++];
        const bool run = control >= longestLiteral;
        const std::size_t count = run ? control - runBias : control + 1U;
        const std::size_t taken = run ? 1 : count;
        if (taken > packedData.size() - in || count > out.size() - written) return false;
        const auto to = out.begin() + static_cast<std::ptrdiff_t>(written);
        if (run) {
            std::fill_n(to, count, packedData[in]);
        } else {
            std::copy_n(packedData.begin() + static_cast<std::ptrdiff_t>(in), count, to);
        }
        written += count;
        in += taken;
    }
    return written == out.size();
}

template <std::size_t Size>
constexpr bool unpacksTo(std::span<const unsigned char> packedData, const unsigned char (&original)[Size]) {
    std::array<unsigned char, Size> out{};
    return unpack(packedData, out) && std::ranges::equal(out, original);
}

// The record packed in `Packed`, unpacked on the first call and kept for the program's life.
template <std::size_t Size, const auto& Packed>
platform::PictureData unpacked() {
    // Filled at run time: a constant initialiser would put the unpacked bytes into the program.
    static std::array<unsigned char, Size> bytes{};
    static const bool filled = unpack(Packed, bytes);  // checked at compile time
    static_cast<void>(filled);
    return std::as_bytes(std::span<const unsigned char>{bytes});
}

}  // namespace resources
