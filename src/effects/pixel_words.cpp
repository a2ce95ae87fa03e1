#include "effects/pixel_words.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ostrelu {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this a fresh buffer is cheap enough as it is.
constexpr std::size_t LARGE = 4 * HUGE_PAGE;

// The one large buffer most recently let go, kept for the next picture of the
// same size. Once the history is full every edit drops its oldest snapshot and
// makes a picture of the same size, so the next edit writes into memory that is
// already mapped instead of asking the system for fresh pages, which it must
// clear first. At most one buffer is kept, so memory stays bounded.
struct Spare {
    std::mutex lock;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0;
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

void release_large(std::uint8_t* memory, std::size_t size) {
    Spare& s = spare();
    std::uint8_t* dropped = memory;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        std::swap(dropped, s.memory);
        s.size = size;
    }
    deallocate(dropped);
}

std::uint8_t* acquire_large(std::size_t size) {
    Spare& s = spare();
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        if (s.memory && s.size == size) return std::exchange(s.memory, nullptr);
    }
    return allocate(size);
}

}  // namespace

PixelBuffer new_pixels(int width, int height) {
    if (width <= 0 || height <= 0) return PixelBuffer(width, height);  // refuses the size
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (bytes < LARGE) return PixelBuffer(width, height);
    const std::size_t size = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    PixelBuffer buf;
    buf.width = width;
    buf.height = height;
    buf.pixels = std::shared_ptr<std::uint8_t[]>(
        acquire_large(size), [size](std::uint8_t* p) { release_large(p, size); });
    return buf;
}

}  // namespace ostrelu
