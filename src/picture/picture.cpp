#include "picture/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrelu {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this a fresh buffer is cheap enough as it is.
constexpr std::size_t LARGE = 4 * HUGE_PAGE;

// The large buffers most recently let go, kept for the next pictures of the
// same size. In a long session every edit makes a picture of the size it lets
// go, so the next edit writes into memory that is already mapped instead of
// asking the system for fresh pages, which it must clear first. The history
// keeps an edit's picture now and then and lets two go at a later edit, so the
// newest two of the largest size kept are kept whatever it is (with one, every
// seventh effect at 108 MP mapped a fresh picture), and the others (display
// copies on a screen of scale 3, or more of a 24 MP photo's) while they take
// at most SPARE_BYTES together; at most four in all. Memory stays bounded: two
// pictures and 400 MiB beyond those in use, and since a buffer is mapped only
// when none of its size is kept, never beyond the most the pictures in use
// once took.
constexpr int SPARES = 4;
constexpr int SPARES_OF_THE_LARGEST = 2;
constexpr std::size_t SPARE_BYTES = std::size_t{400} << 20;
struct Spare {
    std::mutex lock;
    std::uint8_t* memory[SPARES] = {};
    std::size_t size[SPARES] = {};
};

// Never destroyed: pictures held in static storage may be let go at exit.
Spare& spare() {
    static Spare* s = new Spare;
    return *s;
}

std::uint8_t* allocate(std::size_t size) {
#if defined(__linux__)
    void* memory = std::aligned_alloc(HUGE_PAGE, size);
    if (!memory) throw std::bad_alloc();
    // Only advice: without huge pages the buffer works the same, with more page faults.
    madvise(memory, size, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(memory);
#else
    return new std::uint8_t[size];
#endif
}

void deallocate(std::uint8_t* memory) {
#if defined(__linux__)
    std::free(memory);
#else
    delete[] memory;
#endif
}

// Moves what `s` keeps beyond the bounds above into `dropped`, the newest kept.
void take_out_beyond_bounds(Spare& s, std::uint8_t* (&dropped)[SPARES + 1]) {
    std::size_t largest = 0;
    for (int i = 0; i < SPARES; ++i)
        if (s.memory[i]) largest = std::max(largest, s.size[i]);
    int of_the_largest = 0;
    std::size_t others = 0;
    for (int i = 0; i < SPARES; ++i) {
        if (!s.memory[i]) continue;
        if (s.size[i] == largest && of_the_largest < SPARES_OF_THE_LARGEST) {
            ++of_the_largest;
            continue;
        }
        others += s.size[i];
        if (others > SPARE_BYTES) dropped[i] = std::exchange(s.memory[i], nullptr);
    }
}

void release_large(std::uint8_t* memory, std::size_t size) {
    Spare& s = spare();
    std::uint8_t* dropped[SPARES + 1] = {};
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        // The newest first; the oldest fall out.
        for (int i = 0; i < SPARES && memory; ++i) {
            std::swap(memory, s.memory[i]);
            std::swap(size, s.size[i]);
        }
        dropped[SPARES] = memory;
        take_out_beyond_bounds(s, dropped);
    }
    for (std::uint8_t* m : dropped) deallocate(m);
}

std::uint8_t* acquire_large(std::size_t size) {
    Spare& s = spare();
    std::uint8_t* unfitting[SPARES] = {};
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        for (int i = 0; i < SPARES; ++i)
            if (s.memory[i] && s.size[i] == size) return std::exchange(s.memory[i], nullptr);
        // Kept memory that no picture of this size can use only adds to the
        // fresh buffer: let it go first.
        for (int i = 0; i < SPARES; ++i) unfitting[i] = std::exchange(s.memory[i], nullptr);
    }
    for (std::uint8_t* memory : unfitting) deallocate(memory);
    return allocate(size);
}

// Whether a buffer of `size` bytes is kept now.
bool spare_kept(std::size_t size) {
    Spare& s = spare();
    const std::lock_guard<std::mutex> hold(s.lock);
    for (int i = 0; i < SPARES; ++i)
        if (s.memory[i] && s.size[i] == size) return true;
    return false;
}

// Large buffers are whole huge pages.
std::size_t large_size(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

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
    const std::size_t bytes = byte_size();
    if (bytes < LARGE) {
        pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
        return;
    }
    const std::size_t size = large_size(bytes);
    pixels = std::shared_ptr<std::uint8_t[]>(acquire_large(size),
                                             [size](std::uint8_t* p) { release_large(p, size); });
}

void keep_buffer_ready(int w, int h, std::stop_token stop) {
    check_size(w, h);
    const std::size_t bytes = static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h);
    if (bytes < LARGE) return;
    const std::size_t size = large_size(bytes);
    if (spare_kept(size)) return;
    std::uint8_t* memory = allocate(size);
    // A write to each page makes the system map it; what is written does not
    // matter, the next maker writes every byte.
    for (std::size_t page = 0; page < size; page += HUGE_PAGE) {
        if (stop.stop_requested()) {
            deallocate(memory);
            return;
        }
        for (std::size_t at = page; at < page + HUGE_PAGE; at += 4096) memory[at] = 0;
    }
    release_large(memory, size);
}

void keep_freed_memory() {
#if defined(__GLIBC__)
    // glibc maps fresh pages for each block above 128 KiB and gives them back
    // at free, until it has seen a block that large freed: the first effects
    // after start-up each paid 416 page faults for the display copy of a
    // 6000 x 4000 photo. Blocks below the large buffers come from the heap
    // instead, which keeps at most 32 MiB free beyond its last block in use.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(LARGE));
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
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

template <typename Coordinate>
BasicArea<Coordinate> intersection(const BasicArea<Coordinate>& a, const BasicArea<Coordinate>& b) {
    // Edges counted in 64 bits: an int area may end past the largest int.
    using Edge = std::common_type_t<Coordinate, long long>;
    const Edge left = std::max<Edge>(a.x, b.x), top = std::max<Edge>(a.y, b.y);
    const Edge right = std::min(Edge{a.x} + a.width, Edge{b.x} + b.width);
    const Edge bottom = std::min(Edge{a.y} + a.height, Edge{b.y} + b.height);
    if (right <= left || bottom <= top) return {};
    // Each edge is one of the two areas', and the sides no longer than theirs.
    return {static_cast<Coordinate>(left), static_cast<Coordinate>(top),
            static_cast<Coordinate>(right - left), static_cast<Coordinate>(bottom - top)};
}

template Area intersection(const Area&, const Area&);
template BasicArea<std::int64_t> intersection(const BasicArea<std::int64_t>&,
                                              const BasicArea<std::int64_t>&);

}  // namespace ostrelu
