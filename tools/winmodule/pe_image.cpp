#include "tools/winmodule/pe_image.h"

#include <algorithm>

namespace winmodule {
namespace {

constexpr std::uint16_t pe32Magic = 0x10B;
constexpr std::uint16_t pe32PlusMagic = 0x20B;
constexpr std::size_t coffHeaderSize = 20;
constexpr std::size_t sectionHeaderSize = 40;
constexpr std::size_t checksumField = 64;  // in the optional header, PE32 and PE32+ alike
constexpr std::uint32_t resourceDirectory = 2;
constexpr std::uint32_t descriptionDirectory = 7;
constexpr int resourceTreeDepth = 3;  // type, name, language
constexpr std::uint32_t subdirectoryFlag = 0x80000000U;

}  // namespace

PeImage::PeImage(Bytes file) : file_{std::move(file)} {
    const ByteView in{file_};
    if (getU16(in, 0, "DOS signature") != 0x5A4D) throw FormatError{"not an MZ executable"};
    const std::size_t pe = getU32(in, 0x3C, "PE header offset");
    if (getU32(in, pe, "PE signature") != 0x00004550) throw FormatError{"no PE signature"};
    const std::size_t coff = pe + 4;
    const std::uint16_t sectionCount = getU16(in, coff + 2, "section count");
    const std::uint16_t optionalSize = getU16(in, coff + 16, "optional header size");
    optionalHeader_ = coff + coffHeaderSize;
    const std::uint16_t magic = getU16(in, optionalHeader_, "optional header magic");
    if (magic != pe32Magic && magic != pe32PlusMagic) throw FormatError{"unknown optional header"};
    const std::size_t countAt = optionalHeader_ + (magic == pe32Magic ? 92 : 108);
    directoryCount_ = getU32(in, countAt, "data directory count");
    directoriesAt_ = countAt + 4;
    slice(in, directoriesAt_, std::size_t{directoryCount_} * 8, "data directories");
    sizeOfHeaders_ = getU32(in, optionalHeader_ + 60, "size of headers");
    const std::size_t sectionTable = optionalHeader_ + optionalSize;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = sectionTable + i * sectionHeaderSize;
        sections_.push_back({getU32(in, at + 12, "section address"), getU32(in, at + 8, "section size"),
                             getU32(in, at + 20, "section file offset"), getU32(in, at + 16, "section file size")});
    }
    sectionTableEnd_ = sectionTable + sectionCount * sectionHeaderSize;
}

std::size_t PeImage::directoryOffset(std::uint32_t index) const {
    if (index >= directoryCount_) throw FormatError{"the image has no data directory " + std::to_string(index)};
    return directoriesAt_ + std::size_t{index} * 8;
}

PeImage::Directory PeImage::directory(std::uint32_t index) const {
    const std::size_t at = directoryOffset(index);
    return {getU32(file_, at, "directory address"), getU32(file_, at + 4, "directory size")};
}

void PeImage::setDirectory(std::uint32_t index, Directory value) {
    const std::size_t at = directoryOffset(index);
    setU32(file_, at, value.rva);
    setU32(file_, at + 4, value.size);
}

std::size_t PeImage::fileOffset(std::uint32_t rva, std::size_t size) const {
    for (const Section& section : sections_) {
        const std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
            const std::size_t inSection = rva - section.virtualAddress;
            if (inSection + size > section.rawSize) throw FormatError{"data runs past the end of its section"};
            const std::size_t offset = section.rawOffset + inSection;
            slice(file_, offset, size, "section data");
            return offset;
        }
    }
    throw FormatError{"address " + std::to_string(rva) + " lies in no section"};
}

int PeImage::setResourceCodePages(std::uint32_t codePage) {
    const Directory resources = directory(resourceDirectory);
    if (resources.rva == 0) return 0;
    const std::size_t start = fileOffset(resources.rva, 16);
    return setCodePages(start, start, 1, codePage);
}

// Directory: 16 bytes, the named and the numbered entry counts at 12 and 14, then 8-byte
// entries whose second word is an offset from the tree's start, with the top bit set for a
// directory one level down. A leaf's data entry holds address, size, code page and a reserved
// word.
int PeImage::setCodePages(std::size_t resourceStart, std::size_t directoryAt, int depth, std::uint32_t codePage) {
    const ByteView in{file_};
    const std::size_t entries = std::size_t{getU16(in, directoryAt + 12, "named entry count")} +
                                getU16(in, directoryAt + 14, "numbered entry count");
    int changed = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t target = getU32(in, directoryAt + 16 + i * 8 + 4, "resource entry");
        const std::size_t at = resourceStart + (target & ~subdirectoryFlag);
        if ((target & subdirectoryFlag) != 0) {
            if (depth >= resourceTreeDepth) throw FormatError{"resource tree deeper than type, name, language"};
            changed += setCodePages(resourceStart, at, depth + 1, codePage);
        } else {
            slice(in, at, 16, "resource data entry");
            setU32(file_, at + 8, codePage);
            ++changed;
        }
    }
    return changed;
}

void PeImage::setDescription(std::string_view text) {
    const std::size_t at = (sectionTableEnd_ + 3) / 4 * 4;
    const std::size_t size = text.size() + 1;
    std::size_t room = sizeOfHeaders_;
    for (const Section& section : sections_) {
        if (section.rawSize != 0) room = std::min<std::size_t>(room, section.rawOffset);
    }
    if (at + size > room) throw FormatError{"no room in the headers for the description"};
    const ByteView place = slice(file_, at, size, "description");
    if (std::ranges::any_of(place, [](std::uint8_t byte) { return byte != 0; })) {
        throw FormatError{"the room after the section table is not free"};
    }
    std::ranges::copy(text, file_.begin() + static_cast<std::ptrdiff_t>(at));
    file_[at + text.size()] = 0;
    setDirectory(descriptionDirectory, {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
}

// 16-bit one's-complement style sum of the whole file with the checksum field taken as zero,
// folded to 16 bits, plus the file's length.
void PeImage::updateChecksum() {
    const std::size_t field = optionalHeader_ + checksumField;
    setU32(file_, field, 0);
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < file_.size(); at += 2) {
        const std::uint32_t low = file_[at];
        const std::uint32_t high = at + 1 < file_.size() ? file_[at + 1] : 0U;
        sum += low | high << 8U;
        sum = (sum & 0xFFFFU) + (sum >> 16U);
    }
    sum = (sum & 0xFFFFU) + (sum >> 16U);
    setU32(file_, field, static_cast<std::uint32_t>(sum + file_.size()));
}

}  // namespace winmodule
