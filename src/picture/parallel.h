#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace ostrelu {

// Runs body(first_row, end_row) over bands of [0, rows) on every core.
// Bands never overlap, so a body that writes only its own rows gives the
// same result as one pass on one thread.
template <class Body>
void parallel_rows(int rows, Body&& body, int min_rows_per_band = 64) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(rows / std::max(1, min_rows_per_band), 1, cores);
    if (bands <= 1) {
        body(0, rows);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(bands - 1));
    const int step = (rows + bands - 1) / bands;
    for (int b = 1; b < bands; ++b) {
        const int first = b * step;
        const int end = std::min(rows, first + step);
        if (first < end) workers.emplace_back([&body, first, end] { body(first, end); });
    }
    body(0, std::min(rows, step));
}

}  // namespace ostrelu
