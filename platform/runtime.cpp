#include "platform/runtime.h"

namespace platform {

std::string left(std::string_view text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < n && end < text.size(); ++taken) {
        ++end;
        // Continuation bytes 10xxxxxx belong to the character just started.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
    }
    return std::string{text.substr(0, end)};
}

std::string upper(std::string_view text) {
    std::string result{text};
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

double RandomSequence::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    z ^= z >> 31U;
    return static_cast<double>(z >> 11U) * 0x1.0p-53;
}

}  // namespace platform
