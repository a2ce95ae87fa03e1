#pragma once

#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/row_sink.h"

namespace ostrelu {

// Largest picture we agree to decode: 1 GiB of RGBA.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 268'435'456;

// The largest file that a picture within MAX_DECODE_PIXELS can come in. A
// PNG of 16-bit RGBA stored without compression holds 8 bytes a pixel and a
// filter byte a row (9 bytes a pixel at worst, in rows one pixel wide), and
// its framing (deflate's stored blocks, IDAT chunks) adds well under 1 %; a
// JPEG, even of noise at quality 100 with no chroma subsampling, holds a few
// bytes a pixel. A quarter GiB more leaves room for profiles and metadata. A
// larger file is refused before it is read: no memory goes to it.
inline constexpr std::uint64_t MAX_PICTURE_FILE_BYTES =
    MAX_DECODE_PIXELS * 9 * 101 / 100 + (std::uint64_t{1} << 28);

// A file that cannot become a picture: unreadable, not a picture, damaged,
// truncated or too large.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A picture that could not be written.
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes the file at `path` (UTF-8) by its content into RGBA8, first frame,
// orientation tags ignored. Throws DecodeError.
Picture decode_picture(const std::string& path);
// The same for bytes in memory; `name` stands for them in error messages.
// The rows go to `sink`, where one is given, as they are decoded; should the
// decoder start over (on a file whose harmless faults it mends first), the
// sink is told again. Asked to `stop`, it stops within a strip of rows and
// throws RenderStopped (vips_bridge.h). Whether the bytes decode, and to which
// pixels, depends on nothing any other thread does meanwhile.
Picture decode_picture_bytes(const std::uint8_t* data, std::size_t size,
                             const std::string& name = "picture in memory", RowSink* sink = nullptr,
                             const std::stop_token& stop = {});
// The whole content of the picture file at `path`, refused by its size
// before anything is read when it is larger than MAX_PICTURE_FILE_BYTES.
// Throws DecodeError.
std::vector<std::uint8_t> read_picture_file(const std::string& path);

enum class FileFormat { png, jpeg };

// The format that a file name's extension selects, case-insensitively; throws
// EncodeError for any other extension.
FileFormat format_for_path(const std::string& path);

// PNG with alpha, or JPEG from the colour channels at quality 75.
std::vector<std::uint8_t> encode_picture(const Picture& picture, FileFormat format);

}  // namespace ostrelu
