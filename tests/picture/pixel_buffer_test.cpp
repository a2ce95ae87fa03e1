#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/picture.h"

namespace ostrelu {
namespace {

// Large buffers let go are kept for the next ones of their size: a kept
// buffer comes back with what was written into it, a fresh one does not. Only
// the first bytes are written, so the buffers stay mostly unmapped.
TEST(PixelBuffer, KeepsTheNewestTwoLetGoWhateverTheirSizeAndSmallerOnesUpTo400MiB) {
    struct Case {
        const char* name;
        int width, height;
        int let_go;
        int kept;
    };
    for (const Case& c : {
             // 256 MiB each: with only the newest kept, one edit in a few
             // mapped a fresh picture at the larger sizes.
             Case{"two_of_any_size", 8192, 8192, 3, 2},
             Case{"four_of_a_24mp_photo", 6000, 4000, 4, 4},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<PixelBuffer> buffers;
        for (int i = 0; i < c.let_go; ++i) {
            buffers.emplace_back(c.width, c.height);
            const std::uint64_t tag = 0x5eed0000 + i;
            std::memcpy(buffers.back().data(), &tag, sizeof tag);
        }
        for (PixelBuffer& b : buffers) b = PixelBuffer{};  // the oldest first

        // The newest let go comes back first.
        for (int i = 0; i < c.let_go; ++i) {
            buffers[i] = PixelBuffer(c.width, c.height);
            std::uint64_t tag = 0;
            std::memcpy(&tag, buffers[i].data(), sizeof tag);
            if (i < c.kept) {
                EXPECT_EQ(tag, 0x5eed0000u + (c.let_go - 1 - i)) << "buffer " << i;
            } else {
                EXPECT_NE(tag & ~std::uint64_t{0xff}, 0x5eed0000u) << "buffer " << i;
            }
        }
    }
}

}  // namespace
}  // namespace ostrelu
