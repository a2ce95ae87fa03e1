#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/reduce_rows.h"

namespace ostrelu {

// Largest picture we agree to decode: 1 GiB of RGBA.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 268'435'456;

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
Picture decode_picture_bytes(const std::uint8_t* data, std::size_t size,
                             const std::string& name = "picture in memory");
// The same, and where `display_fit` asks for one, the picture's display copy,
// made while it is decoded; memory for the first edit of a picture decoded to
// be shown is made ready meanwhile (keep_buffer_ready).
Shown decode_picture_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                           const std::optional<DisplayFit>& display_fit);
// The whole content of the picture file at `path`. Throws DecodeError.
std::vector<std::uint8_t> read_picture_file(const std::string& path);

enum class FileFormat { png, jpeg };

// The format that a file name's extension selects, case-insensitively; throws
// EncodeError for any other extension.
FileFormat format_for_path(const std::string& path);

// PNG with alpha, or JPEG from the colour channels at quality 75.
std::vector<std::uint8_t> encode_picture(const Picture& picture, FileFormat format);

}  // namespace ostrelu
