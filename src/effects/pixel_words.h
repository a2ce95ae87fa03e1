#pragma once

#include <bit>
#include <cstdint>

#include "picture/picture.h"

// Helpers shared by the pixel loops: whole RGBA pixels as 32-bit words, and
// the vector-width variants the loops are built in.
namespace ostrelu {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// One RGBA pixel as a word: red in the low byte. The pixels are stored as
// bytes, so the compiler is told that this type may alias them.
#if defined(__GNUC__)
typedef std::uint32_t __attribute__((may_alias)) Pixel;
#else
using Pixel = std::uint32_t;
#endif

inline const Pixel* pixel_row(const Picture& p, int y) {
    return reinterpret_cast<const Pixel*>(p.row(y));
}
inline Pixel* pixel_row(PixelBuffer& p, int y) {
    return reinterpret_cast<Pixel*>(p.row(y));
}

inline std::uint32_t red_of(Pixel p) {
    return p & 0xffu;
}
inline std::uint32_t green_of(Pixel p) {
    return (p >> 8) & 0xffu;
}
inline std::uint32_t blue_of(Pixel p) {
    return (p >> 16) & 0xffu;
}
inline std::uint32_t alpha_bits(Pixel p) {
    return p & 0xff000000u;
}
inline Pixel make_pixel(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                        std::uint32_t alpha_bits) {
    return r | (g << 8) | (b << 16) | alpha_bits;
}

// The hot loops are compiled once per vector width and the widest one the
// processor has is chosen at start-up. No variant contracts multiplications
// and additions, so all of them give the same bits.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__clang__)
#define OSTRELU_VECTOR_CLONES \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define OSTRELU_VECTOR_CLONES
#endif

}  // namespace ostrelu
