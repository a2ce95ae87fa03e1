#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "photos.h"

// How a benchmark measures a command at each picture size.
//
// At 24 MP Google Benchmark runs the command as often as half a second takes,
// five times over (scripts/bench asks for five repetitions), each run a
// session of its own, and the figure is the median of the five.
//
// At the larger sizes a session is costly to set up (tens of seconds at
// 268 MP: 40 settling steps, the first of them mapping fresh GiBs), so each
// benchmark is one session: the command taken `size.steps` times, each step
// timed alone, and the figure is the median step. A step that maps fresh
// memory, which at 268 MP took 0.6 to 4.6 s in loaded and idle runs, is one
// step of the count and does not move the median; the slowest step goes into
// the counter "slowest_ms".
namespace ostrelu::bench {

// Milliseconds, wall-clock time (or the time the benchmark gives with
// SetIterationTime), and the loop as the size asks for it.
void at_size(benchmark::internal::Benchmark* b, const PhotoSize& size, bool timed_by_hand = false);

// Whether the machine has memory for a session of `pictures` pictures of
// `size`; if not, the benchmark is marked skipped with the figures.
bool memory_for(benchmark::State& state, const PhotoSize& size, double pictures);

double median(std::vector<double> seconds);
double mean(const std::vector<double>& seconds);
// The counter "slowest_ms".
void report_slowest(benchmark::State& state, const std::vector<double>& seconds);

template <typename Command>
double seconds_taken(Command&& command) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    command();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The measured loop: `command` again and again, `prepare` untimed before each.
template <typename Prepare, typename Command>
void measure_prepared(benchmark::State& state, const PhotoSize& size, Prepare&& prepare,
                      Command&& command) {
    if (size.steps == 0) {
        for (auto _ : state) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
            command();
        }
        return;
    }
    std::vector<double> steps;
    for (auto _ : state) {
        for (int i = 0; i < size.steps; ++i) {
            prepare();
            steps.push_back(seconds_taken(command));
        }
        state.SetIterationTime(median(steps));
    }
    report_slowest(state, steps);
}

// The same with nothing to prepare (and so no pause in Google Benchmark's loop).
template <typename Command>
void measure(benchmark::State& state, const PhotoSize& size, Command&& command) {
    if (size.steps == 0) {
        for (auto _ : state) command();
        return;
    }
    measure_prepared(state, size, [] {}, command);
}

// For steps that differ on purpose, such as a slider's across its range, some
// of them slower: at the larger sizes the mean of `steps` of them (a whole
// sweep), as Google Benchmark's runs at 24 MP give the mean of theirs.
template <typename Command>
void measure_sweep(benchmark::State& state, const PhotoSize& size, int steps, Command&& command) {
    if (size.steps == 0) {
        for (auto _ : state) command();
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) seconds.push_back(seconds_taken(command));
        state.SetIterationTime(mean(seconds));
    }
    report_slowest(state, seconds);
}

}  // namespace ostrelu::bench
