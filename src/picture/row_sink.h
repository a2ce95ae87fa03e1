#pragma once

#include <cstdint>
#include <span>

#include "picture/picture.h"

// A maker of a large picture can hand its rows, a band at a time and as soon
// as each band is written, to someone who wants them: a reduction of the
// picture, say, reads them while they are still in the cache of the core that
// wrote them, instead of reading the whole picture from memory once more.
namespace ostrelu {

class RowSink {
  public:
    virtual ~RowSink() = default;

    // Before any row (and again should the maker start over): the picture
    // will be `size`. Returns the edges of the bands the sink takes the rows
    // in, band i being rows [edges[i], edges[i + 1]), from 0 to the height;
    // none when it wants no rows, only the finished picture. The edges stay
    // valid until the next call.
    virtual std::span<const int> band_edges(Size size) = 0;

    // Bands [first, end) are written in `pixels`, the whole picture's rows of
    // 4 x width bytes. Each band is handed over once, whole; bands may be
    // handed over at the same time on several threads.
    virtual void take_bands(const std::uint8_t* pixels, int first, int end) = 0;

    // Every band was handed over and the picture is made.
    virtual void finish(const Picture& made) = 0;
};

// Hands a picture made whole to `sink`, its bands on every core.
void hand_over(const Picture& made, RowSink& sink);

}  // namespace ostrelu
