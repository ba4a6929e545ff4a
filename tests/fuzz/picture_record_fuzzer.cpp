// libFuzzer target: the picture-record reader on any bytes, and the decoder it hands the image
// to. The image it finds must lie inside the record, just after the record's eight-byte header.
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/decoded_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::PictureData record = fuzzing::bytesOf(data, size);
    try {
        const platform::PictureData image = platform::pictureRecordImage(record, "fuzz");
        if (image.data() != record.data() + 8 || image.size() > size - 8) std::abort();
        fuzzing::requireSound(platform::decodePictureRecord(record, "fuzz"));
    } catch (const platform::PictureFormatError&) {
    }
    return 0;
}
