#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace ostrelu {

// A position in pixels: x to the right, y downwards.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle of pixels: left, top, width, height. A picture's areas count in
// int, as its sides do (Area); a line of text, which may be far larger than
// any picture, counts its own pixels in 64 bits (TextBox).
template <typename Coordinate>
struct BasicArea {
    Coordinate x = 0;
    Coordinate y = 0;
    Coordinate width = 0;
    Coordinate height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const BasicArea&, const BasicArea&) = default;
};

using Area = BasicArea<int>;

// The part that two areas share; empty when they do not meet. Made for int and
// std::int64_t coordinates.
template <typename Coordinate>
BasicArea<Coordinate> intersection(const BasicArea<Coordinate>& a, const BasicArea<Coordinate>& b);

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An RGBA8 raster with straight alpha, rows packed top to bottom.
// The pixels are immutable and shared: copying a Picture copies a pointer,
// and no copy can ever see another one change.
struct Picture {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::uint8_t[]> pixels;

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    std::size_t byte_size() const { return stride() * static_cast<std::size_t>(height); }
    const std::uint8_t* data() const { return pixels.get(); }
    const std::uint8_t* row(int y) const {
        return pixels.get() + stride() * static_cast<std::size_t>(y);
    }
    Rgba pixel(int x, int y) const;

    // Same size and same pixel values.
    friend bool operator==(const Picture& a, const Picture& b);
};

// Pixels being made: written once by their maker, then frozen into a Picture.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::shared_ptr<std::uint8_t[]> pixels;

    PixelBuffer() = default;
    // Allocates without clearing: the maker writes every byte. Large buffers
    // reuse the memory of the last large picture let go (once the history is
    // full, every edit drops a snapshot of the size it makes), or else ask for
    // huge pages: a fresh 96 MB buffer otherwise costs more in page faults than
    // the loop that fills it.
    PixelBuffer(int w, int h);

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    std::size_t byte_size() const { return stride() * static_cast<std::size_t>(height); }
    std::uint8_t* data() { return pixels.get(); }
    std::uint8_t* row(int y) { return pixels.get() + stride() * static_cast<std::size_t>(y); }

    Picture freeze() &&;
};

// Makes sure that memory already mapped waits for the next large picture of
// w x h pixels (or h x w): the first write to fresh memory costs the system a
// page fault per page, which for a photo can take longer than the edit that
// fills it. Does nothing for small pictures or where such memory is kept
// already; gives up, keeping nothing, once `stop` is requested.
void keep_buffer_ready(int w, int h, std::stop_token stop = {});

// Called once at start-up: memory that the program lets go is kept for its
// next blocks (up to a bound) instead of going back to the system, which would
// hand out fresh pages again, each one a page fault at its first write. Large
// buffers are kept by the rules above; this is for the rest (display copies,
// libvips' buffers while it decodes).
void keep_freed_memory();

Picture solid_picture(int width, int height, Rgba colour);

}  // namespace ostrelu
