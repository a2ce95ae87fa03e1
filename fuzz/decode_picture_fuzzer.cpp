// Feeds arbitrary bytes to the decoder that opening and stamps share. A file
// may be refused with DecodeError; anything else (a crash, a sanitizer report,
// another exception, a picture that breaks its own promises) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "picture/codec.h"
#include "picture/vips_bridge.h"

namespace {

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Gives every whole chunk of a PNG its right checksum. Nearly every mutation
// breaks one, and libpng stops at the first broken checksum before it reads
// the chunk: without this the fuzzer would hardly get past the header.
void fix_png_checksums(std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) return;
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::uint32_t length = big_endian(data + at);
        if (length > size - at - 12) return;
        const auto crc = static_cast<std::uint32_t>(crc32(0, data + at + 4, length + 4));
        std::uint8_t* out = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + std::size_t(length);
    }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    // A few broken checksums still get through, for the paths that refuse them.
    if (seed % 8 != 0) fix_png_checksums(data, size);
    return size;
}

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
