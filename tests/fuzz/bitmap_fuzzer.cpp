// libFuzzer target: the bitmap decoder on any bytes. Malformed input must end in
// PictureFormatError; anything else it throws, and every sanitizer report, is a finding.
#include <cstdint>

#include "tests/fuzz/decoded_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzzing::requireSound(platform::expand(platform::readBitmap(fuzzing::bytesOf(data, size), "fuzz")));
    } catch (const platform::PictureFormatError&) {
    }
    return 0;
}
