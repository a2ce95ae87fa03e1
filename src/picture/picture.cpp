#include "picture/picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ostrelu {

namespace {

void check_size(int w, int h) {
    if (w <= 0 || h <= 0) throw std::invalid_argument("picture size must be positive");
}

}  // namespace

Rgba Picture::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool operator==(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    if (a.pixels == b.pixels) return true;
    if (!a.pixels || !b.pixels) return false;
    return std::memcmp(a.data(), b.data(), a.byte_size()) == 0;
}

PixelBuffer::PixelBuffer(int w, int h) : width(w), height(h) {
    check_size(w, h);
    pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[byte_size()]);
}

Picture PixelBuffer::freeze() && {
    Picture p{width, height, std::move(pixels)};
    width = height = 0;
    return p;
}

Picture solid_picture(int width, int height, Rgba colour) {
    PixelBuffer buf(width, height);
    std::uint8_t* d = buf.data();
    const std::uint8_t px[4] = {colour.r, colour.g, colour.b, colour.a};
    if (colour.r == colour.g && colour.g == colour.b && colour.b == colour.a) {
        std::memset(d, colour.r, buf.byte_size());
    } else {
        for (std::size_t i = 0; i < buf.byte_size(); i += 4) std::memcpy(d + i, px, 4);
    }
    return std::move(buf).freeze();
}

Picture adopt_pixels(int width, int height, std::uint8_t* pixels, void (*release)(void*)) {
    check_size(width, height);
    return Picture{width, height,
                   std::shared_ptr<const std::uint8_t[]>(pixels, [release](const std::uint8_t* p) {
                       release(const_cast<std::uint8_t*>(p));
                   })};
}

}  // namespace ostrelu
