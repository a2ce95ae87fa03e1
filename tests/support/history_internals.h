#pragma once

// What the tests and benchmarks see of a history beyond its commands: a cache
// of their own (a fixed budget, or none at all), pictures made ahead with it,
// and a wait until those are made, so that the cache can be looked into.
// Header-only: the benchmarks use it too.
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <variant>

#include "document/history.h"
#include "document/step_preparer.h"

namespace ostrelu {

struct HistoryInternals {
    // The cache's budget then stays as given, whatever picture comes.
    static void use_cache(History& history, std::shared_ptr<StepCache> cache) {
        history.pause_making_ahead();
        history.cache_ = std::move(cache);
    }
    // Makes the next steps' pictures ahead, from the next Undo, Redo or "戻る" on.
    static void prepare_ahead(History& history) { history.prepare_ahead(); }
    // Returns once every picture asked for ahead is made.
    static void settle(const History& history) {
        if (!history.preparer_) return;
        StepPreparer& preparer = *history.preparer_;
        std::unique_lock<std::mutex> hold(preparer.lock_);
        preparer.idle_.wait(hold, [&] { return !preparer.busy_ && preparer.queue_.empty(); });
    }
    static const std::shared_ptr<StepCache>& cache(const History& history) {
        return history.cache_;
    }
};

// A cache with a fixed budget (tests use a tiny one).
inline std::shared_ptr<StepCache> step_cache_with_budget(std::size_t bytes) {
    auto cache = std::make_shared<StepCache>();
    cache->budget_bytes = bytes;
    cache->fixed_budget = true;
    return cache;
}

// A cache that holds every picture: the history as plain full copies.
inline std::shared_ptr<StepCache> unbounded_step_cache() {
    return step_cache_with_budget(std::numeric_limits<std::size_t>::max());
}

// Bytes of the pictures that only the cache holds now: pictures it could let
// go and make again, which the editor does not hold anyway.
inline std::size_t cache_only_bytes(const StepCache& cache) {
    std::size_t bytes = 0;
    for (const std::weak_ptr<StepNode>& held : cache.holding) {
        const std::shared_ptr<StepNode> node = held.lock();
        if (!node || !node->held.pixels || std::holds_alternative<KeptAsIs>(node->recipe)) continue;
        bool elsewhere = false;
        for (const auto& pixels : cache.held_elsewhere)
            elsewhere = elsewhere || pixels.lock() == node->held.pixels;
        if (!elsewhere) bytes += node->held.byte_size();
    }
    return bytes;
}

}  // namespace ostrelu
