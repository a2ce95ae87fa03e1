#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/picture.h"

namespace ostrelu {
namespace {

constexpr std::uint64_t TAG = 0x5eed0000;

// Large buffers let go are kept for the next ones of their size: a kept
// buffer comes back with what was written into it, a fresh one does not. Only
// the first bytes are written, so the buffers stay mostly unmapped.
TEST(PixelBuffer, KeepsTwoOfTheLargestSizeLetGoAndSmallerOnesUpTo400MiB) {
    const Size picture{12000, 9000};  // 412 MiB, more than 400 MiB alone
    const Size display{2400, 1800};   // a display copy on a screen of scale 3
    const Size photo{6000, 4000};     // 92 MiB
    struct Case {
        const char* name;
        std::vector<Size> let_go;  // the oldest first
        int kept;                  // the newest ones
    };
    for (const Case& c : {
             // With only the newest kept, an edit after one that let two go
             // mapped a fresh picture.
             Case{"two_of_the_largest", {picture, picture, picture}, 2},
             Case{"display_copies_between_them", {picture, display, picture, display}, 4},
             Case{"four_photos_in_400_mib", {photo, photo, photo, photo}, 4},
         }) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.let_go.size());
        std::vector<PixelBuffer> buffers;
        for (int i = 0; i < count; ++i) {
            buffers.emplace_back(c.let_go[i].width, c.let_go[i].height);
            const std::uint64_t tag = TAG + i;
            std::memcpy(buffers.back().data(), &tag, sizeof tag);
        }
        for (PixelBuffer& b : buffers) b = PixelBuffer{};

        // Asked for the newest first, as each is found among those kept.
        for (int i = count - 1; i >= 0; --i) {
            buffers[i] = PixelBuffer(c.let_go[i].width, c.let_go[i].height);
            std::uint64_t tag = 0;
            std::memcpy(&tag, buffers[i].data(), sizeof tag);
            if (i >= count - c.kept) {
                EXPECT_EQ(tag, TAG + i) << "buffer " << i;
            } else {
                EXPECT_NE(tag & ~std::uint64_t{0xff}, TAG) << "buffer " << i;
            }
        }
    }
}

}  // namespace
}  // namespace ostrelu
