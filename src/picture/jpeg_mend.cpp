#include "picture/jpeg_mend.h"

#include <cstddef>

namespace ostrelu {

namespace {

constexpr std::uint8_t MARKER = 0xFF;
constexpr std::uint8_t SOI = 0xD8;
constexpr std::uint8_t EOI = 0xD9;
constexpr std::uint8_t SOS = 0xDA;
constexpr std::uint8_t TEM = 0x01;

bool is_restart(std::uint8_t code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Start-of-frame markers: C0..CF but for DHT (C4), JPG (C8) and DAC (CC).
bool is_frame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Baseline, extended sequential and arithmetic sequential frames: their scans
// carry whole blocks whatever the scan header says. Lossless frames (C3, CB)
// use the same fields for other things and are left alone.
bool is_sequential_frame(std::uint8_t code) {
    return code == 0xC0 || code == 0xC1 || code == 0xC9;
}

struct Walk {
    std::span<const std::uint8_t> in;
    std::size_t at = 2;
    std::vector<std::uint8_t> out;
    bool changed = false;
};

// Finds the next marker the way libjpeg does, dropping what stands before it
// (anything but fill bytes). Returns its code, or nothing at the end of data.
std::optional<std::uint8_t> next_marker(Walk& w) {
    while (w.at < w.in.size()) {
        if (w.in[w.at] != MARKER) {
            w.changed = true;
            ++w.at;
            continue;
        }
        std::size_t code_at = w.at + 1;
        while (code_at < w.in.size() && w.in[code_at] == MARKER) ++code_at;
        if (code_at >= w.in.size()) return std::nullopt;
        if (w.in[code_at] == 0) {  // a stuffed zero, data rather than a marker
            w.changed = true;
            w.at = code_at + 1;
            continue;
        }
        w.at = code_at + 1;
        return w.in[code_at];
    }
    return std::nullopt;
}

// Copies entropy-coded data up to the marker that ends it (a restart marker or
// a stuffed zero continues it). False at the end of data.
bool copy_scan_data(Walk& w) {
    const std::size_t start = w.at;
    std::size_t i = w.at;
    while (i < w.in.size()) {
        if (w.in[i] != MARKER) {
            ++i;
            continue;
        }
        std::size_t code_at = i + 1;
        while (code_at < w.in.size() && w.in[code_at] == MARKER) ++code_at;
        if (code_at >= w.in.size()) break;
        const std::uint8_t code = w.in[code_at];
        if (code == 0 || is_restart(code)) {
            i = code_at + 1;
            continue;
        }
        w.out.insert(w.out.end(), w.in.begin() + static_cast<std::ptrdiff_t>(start),
                     w.in.begin() + static_cast<std::ptrdiff_t>(i));
        w.at = i;
        return true;
    }
    w.out.insert(w.out.end(), w.in.begin() + static_cast<std::ptrdiff_t>(start), w.in.end());
    w.at = w.in.size();
    return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> mend_harmless_jpeg_faults(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != MARKER || bytes[1] != SOI) return std::nullopt;
    Walk w{bytes, 2, {}, false};
    w.out.reserve(bytes.size() + 2);
    w.out.assign({MARKER, SOI});

    std::optional<std::uint8_t> frame;
    int frame_components = 0;
    while (true) {
        const std::optional<std::uint8_t> code = next_marker(w);
        if (!code) return std::nullopt;  // ends between segments: nothing to mend it with
        if (*code == SOI) return std::nullopt;
        w.out.push_back(MARKER);
        w.out.push_back(*code);
        if (*code == EOI) {
            if (w.at < bytes.size()) w.changed = true;
            break;
        }
        if (is_restart(*code) || *code == TEM) continue;

        if (w.at + 2 > bytes.size()) return std::nullopt;
        const std::size_t length = std::size_t{bytes[w.at]} << 8 | bytes[w.at + 1];
        if (length < 2 || w.at + length > bytes.size()) return std::nullopt;
        const std::size_t segment = w.out.size();
        w.out.insert(w.out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(w.at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(w.at + length));
        w.at += length;

        if (is_frame(*code)) {
            if (frame || length < 8) return std::nullopt;
            frame = *code;
            frame_components = w.out[segment + 7];
            continue;
        }
        if (*code != SOS) continue;

        // Ls, Ns, Ns component selectors, then Ss, Se, Ah/Al.
        if (!frame || length < 3) return std::nullopt;
        const int scan_components = w.out[segment + 2];
        const std::size_t ss = segment + 3 + 2 * static_cast<std::size_t>(scan_components);
        if (ss + 3 != segment + length) return std::nullopt;
        const bool sequential = is_sequential_frame(*frame);
        if (sequential && (w.out[ss] != 0 || w.out[ss + 1] != 63 || w.out[ss + 2] != 0)) {
            w.out[ss] = 0;
            w.out[ss + 1] = 63;
            w.out[ss + 2] = 0;
            w.changed = true;
        }
        if (!copy_scan_data(w)) {
            // The data ends inside this scan. Only a sequential scan holding
            // every component of the frame is known to be the last one.
            if (!sequential || scan_components != frame_components) return std::nullopt;
            w.out.push_back(MARKER);
            w.out.push_back(EOI);
            w.changed = true;
            break;
        }
    }
    if (!w.changed) return std::nullopt;
    return std::move(w.out);
}

}  // namespace ostrelu
