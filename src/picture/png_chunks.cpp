/*
 * Walks a PNG by the length each chunk declares, comparing stored checksums with freshly computed
 * ones or cutting chunks out. The check reads the caller's bytes in place and copies them only
 * when an ancillary chunk fails; the removal edits its vector directly. Both start just past the
 * 8-byte signature and stop at a length that would run past the end, so a wrong length cannot lead
 * to a read outside the data.
 */
#include "picture/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrelu {

namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t big_endian_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// The checksum covers the chunk's type and data, not its length.
std::uint32_t chunk_crc(const std::uint8_t* type_and_data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // Pieces of at most 2^30 bytes fit zlib's uInt length, so a larger size is not truncated;
        // the running checksum carries over between them.
        const uInt part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, type_and_data, part);
        type_and_data += part;
        size -= part;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

PngChunkCheck check_png_chunks(std::span<const std::uint8_t> bytes) {
    PngChunkCheck result;
    if (bytes.size() < PNG_SIGNATURE.size() ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin()))
        return result;

    // The ancillary chunks to leave out, as [start, end) byte ranges.
    std::vector<std::pair<std::size_t, std::size_t>> bad_ancillary;
    std::size_t at = PNG_SIGNATURE.size();
    while (bytes.size() - at >= 12) {
        const std::uint64_t length = big_endian_u32(&bytes[at]);
        if (length > bytes.size() - at - 12) break;  // cut short
        const std::uint8_t* type = &bytes[at + 4];
        // The 12 are length, type and checksum, four bytes each: a chunk of 13 data bytes at 8
        // ends at 33, its checksum in bytes 29 to 32.
        const std::size_t end = at + 12 + static_cast<std::size_t>(length);
        const std::uint32_t stored = big_endian_u32(&bytes[end - 4]);
        if (chunk_crc(type, 4 + static_cast<std::size_t>(length)) != stored) {
            // Bit 5 of the type's first letter (lower case) marks an ancillary chunk.
            if ((type[0] & 0x20) == 0) {
                for (int i = 0; i < 4; ++i) {
                    const auto c = static_cast<char>(type[i]);
                    result.damaged_chunk +=
                        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
                }
                // Ancillary chunks that failed earlier are not reported then:
                // without_bad_ancillary stays unset.
                return result;
            }
            bad_ancillary.emplace_back(at, end);
        }
        at = end;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (!bad_ancillary.empty()) {
        std::vector<std::uint8_t> kept;
        kept.reserve(bytes.size());
        std::size_t from = 0;
        // The ranges ascend without overlapping, so the gaps are copied in file order; the last
        // copy below adds all that follows the last range, even past the end chunk.
        for (const auto& [start, end] : bad_ancillary) {
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start));
            from = end;
        }
        kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
        result.without_bad_ancillary = std::move(kept);
    }
    return result;
}

void remove_png_chunks(std::vector<std::uint8_t>& png, const char (&type)[5]) {
    std::size_t at = PNG_SIGNATURE.size();
    while (at + 12 <= png.size()) {
        const std::size_t whole = std::size_t{12} + big_endian_u32(&png[at]);
        if (whole > png.size() - at) break;
        // After an erase the next chunk has slid down to `at`, so only a kept chunk moves the
        // position on.
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            png.erase(png.begin() + static_cast<std::ptrdiff_t>(at),
                      png.begin() + static_cast<std::ptrdiff_t>(at + whole));
        else
            at += whole;
    }
}

}  // namespace ostrelu
