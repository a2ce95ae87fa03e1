// Feeds arbitrary bytes to the decoder that opening and stamps share. A file
// may be refused with DecodeError; anything else (a crash, a sanitizer report,
// another exception, a picture that breaks its own promises) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/codec.h"
#include "picture/vips_bridge.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ostrelu::start_vips();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrelu::Picture picture;
    try {
        picture = ostrelu::decode_picture_bytes(data, size);
    } catch (const ostrelu::DecodeError&) {
        return 0;
    }
    const std::uint64_t pixels = std::uint64_t(picture.width) * std::uint64_t(picture.height);
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels ||
        pixels > ostrelu::MAX_DECODE_PIXELS)
        std::abort();
    // Reading every byte lets AddressSanitizer catch a buffer shorter than the
    // size it claims.
    unsigned sum = 0;
    const std::uint8_t* p = picture.data();
    for (std::size_t i = 0, n = picture.byte_size(); i < n; ++i) sum += p[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
