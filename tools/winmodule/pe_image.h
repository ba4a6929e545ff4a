// A linked Windows image (PE32 or PE32+) in memory, with the few changes the post-link step
// makes to it. Every offset read from the file is checked against the file's size.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/winmodule/bytes.h"

namespace winmodule {

class PeImage {
public:
    explicit PeImage(Bytes file);

    [[nodiscard]] const Bytes& bytes() const { return file_; }

    // Writes `codePage` into every data entry of the resource tree; returns how many there are.
    int setResourceCodePages(std::uint32_t codePage);
    // Stores the text, zero-terminated, in the unused room of the headers after the section
    // table (mapped at the same offset as its file offset) and points data-directory entry 7
    // at it. `text` must already be in the code page it is to be read in.
    void setDescription(std::string_view text);
    // The optional header's checksum, computed as the system's image checker does.
    void updateChecksum();

private:
    struct Section {
        std::uint32_t virtualAddress;
        std::uint32_t virtualSize;
        std::uint32_t rawOffset;
        std::uint32_t rawSize;
    };
    struct Directory {
        std::uint32_t rva;
        std::uint32_t size;
    };

    [[nodiscard]] Directory directory(std::uint32_t index) const;
    void setDirectory(std::uint32_t index, Directory value);
    [[nodiscard]] std::size_t directoryOffset(std::uint32_t index) const;
    [[nodiscard]] std::size_t fileOffset(std::uint32_t rva, std::size_t size) const;
    int setCodePages(std::size_t resourceStart, std::size_t directoryAt, int depth, std::uint32_t codePage);

    Bytes file_;
    std::size_t optionalHeader_ = 0;
    std::size_t sectionTableEnd_ = 0;
    std::uint32_t sizeOfHeaders_ = 0;
    std::uint32_t directoryCount_ = 0;
    std::size_t directoriesAt_ = 0;
    std::vector<Section> sections_;
};

}  // namespace winmodule
