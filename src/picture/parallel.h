#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrelu {

// Runs body(first_row, end_row) over bands of [0, rows) on every core.
// Bands never overlap, so a body that writes only its own rows gives the
// same result as one pass on one thread.
//
// A band that throws ends the call with that exception, on the calling
// thread and once every band has stopped, as if the bands had run one after
// the other here: an exception leaving a worker thread would end the program.
// When several bands throw, the first one caught is thrown.
template <class Body>
void parallel_rows(int rows, Body&& body, int min_rows_per_band = 64) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(rows / std::max(1, min_rows_per_band), 1, cores);
    if (bands <= 1) {
        body(0, rows);
        return;
    }
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto run_band = [&](int first, int end) noexcept {
        try {
            body(first, end);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    {
        // Joined at the end of this block, also when starting a thread fails.
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<std::size_t>(bands - 1));
        const int step = (rows + bands - 1) / bands;
        for (int b = 1; b < bands; ++b) {
            const int first = b * step;
            const int end = std::min(rows, first + step);
            if (first < end)
                workers.emplace_back([&run_band, first, end] { run_band(first, end); });
        }
        run_band(0, std::min(rows, step));
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrelu
