#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrelu {

// The JPEG stream without the faults that change no pixel, for a second,
// equally strict decode; nothing when the stream has none of them or its
// layout is not followed here. Mended are:
// - bytes between segments and before a marker, which decoders skip;
// - anything after the end-of-image marker, which decoders never read;
// - the spectral-selection and approximation fields of a scan in a sequential
//   (non-progressive) frame, which sequential decoding ignores (reset to 0, 63, 0);
// - the missing end-of-image marker after a sequential frame's one scan (the
//   marker is added; whether the scan's data is complete is then up to the
//   decoder, which reports a scan that ends before its last block).
// Progressive and other multi-scan files that end without the marker are not
// mended: one cut between two scans looks exactly like a complete file.
std::optional<std::vector<std::uint8_t>> mend_harmless_jpeg_faults(
    std::span<const std::uint8_t> bytes);

}  // namespace ostrelu
