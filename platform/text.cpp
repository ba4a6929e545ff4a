#include "platform/text.h"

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

}  // namespace platform
