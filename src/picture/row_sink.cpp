/*
 * Asks a sink for its band edges, passes it the bands through parallel_rows, and calls finish even
 * when it wanted none.
 */
#include "picture/row_sink.h"

#include "picture/parallel.h"

namespace ostrelu {

void hand_over(const Picture& made, RowSink& sink) {
    const std::span<const int> edges = sink.band_edges({made.width, made.height});
    if (!edges.empty())
        parallel_rows(
            static_cast<int>(edges.size()) - 1,
            [&](int first, int end) { sink.take_bands(made.data(), first, end); }, 8);
    sink.finish(made);
}

}  // namespace ostrelu
