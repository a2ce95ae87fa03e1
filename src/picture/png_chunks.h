#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrelu {

// What the chunk checksums of a PNG file say, checked here rather than left
// to the decoder: PNG decoders differ (libpng refuses a critical chunk whose
// checksum is wrong, libspng as libvips 8.16 uses it does not), and a file
// must open, or not, alike everywhere.
struct PngChunkCheck {
    // The type of the first critical chunk (header, palette, image data, end)
    // whose checksum is wrong: the file is damaged. Empty when there is none.
    std::string damaged_chunk;
    // The file without its ancillary chunks whose checksum is wrong, which
    // decoders skip (they carry no pixels); nothing when there were none.
    std::optional<std::vector<std::uint8_t>> without_bad_ancillary;
};

// Checks every complete chunk of a PNG file up to its end chunk; a chunk cut
// short by the end of the file is left to the decoder, which reports what is
// missing. Bytes that are not a PNG file pass unchecked.
PngChunkCheck check_png_chunks(std::span<const std::uint8_t> bytes);

// The PNG without its chunks of the given type; chunks stand alone (each
// carries its own checksum), so the others stay valid as they are.
void remove_png_chunks(std::vector<std::uint8_t>& png, const char (&type)[5]);

}  // namespace ostrelu
