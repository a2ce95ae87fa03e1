#include "document/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "picture/windows_api.h"

namespace ostrelu {

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// Making a picture again may take a limited number of steps; the cache holds
// pictures beyond its budget rather than let a line of recipes grow longer.
// The limit is what the budget can keep for a full history (HISTORY_STEPS), but
// never below SHORTEST_LIMIT, which keeps a photo's slowest Undo within a few
// effects, nor above LONGEST_LIMIT. Decoding an opened file again counts as
// DECODE_STEPS steps: a JPEG decodes in about the time of three or four effects.
constexpr double HISTORY_STEPS = 20.0;
constexpr double SHORTEST_LIMIT = 6.0;
constexpr double LONGEST_LIMIT = 12.0;
constexpr double DECODE_STEPS = 4.0;

double steps_to_make(const StepNode* n) {
    return std::holds_alternative<MadeAnew>(n->recipe) ? DECODE_STEPS : 1.0;
}

const MadeFrom* made_from(const StepNode* n) {
    return std::get_if<MadeFrom>(&n->recipe);
}

bool can_be_made_again(const StepNode* n) {
    return !std::holds_alternative<KeptAsIs>(n->recipe);
}

void touch(StepNode& n) {
    if (auto cache = n.cache.lock()) n.last_use = ++cache->clock;
}

void hold(const std::shared_ptr<StepNode>& n, const Picture& picture) {
    const bool listed = static_cast<bool>(n->held.pixels);
    n->held = picture;
    touch(*n);
    if (auto cache = n->cache.lock(); cache && !listed) cache->holding.push_back(n);
}

// Steps it takes to make `n`'s picture with `dropping` let go as well: the
// steps from the nearest held picture, an opened file decoded again included.
double remake_cost(const StepNode* n, const StepNode* dropping, const StepNode* held_by_then) {
    double cost = 0;
    while (n && n != held_by_then && (n == dropping || !n->held.pixels) && can_be_made_again(n)) {
        cost += steps_to_make(n);
        const MadeFrom* from = made_from(n);
        n = from ? from->from.get() : nullptr;
    }
    return cost;
}

bool only_the_cache_holds(const StepNode& n) {
    return n.held.pixels && n.held.pixels.use_count() == 1 && can_be_made_again(&n);
}

std::vector<std::shared_ptr<StepNode>> lock_all(const std::vector<std::weak_ptr<StepNode>>& nodes) {
    std::vector<std::shared_ptr<StepNode>> out;
    for (const auto& w : nodes)
        if (auto n = w.lock()) out.push_back(std::move(n));
    return out;
}

// Lets go of every picture that only the cache holds and that is not worth
// its memory: each next Undo, Redo and "戻る" must stay at most one step away
// from a held picture, and no reachable picture more steps away than the limit.
// Beyond the budget it lets go even of those that keep the next commands one
// step away, the least useful first, but never of those that keep remaking
// within the limit.
void trim(StepCache& cache) {
    if (cache.budget_bytes == std::numeric_limits<std::size_t>::max()) return;
    // A picture let go and made again since the last time is listed twice.
    std::set<const StepNode*> listed;
    std::erase_if(cache.holding, [&listed](const std::weak_ptr<StepNode>& w) {
        const auto n = w.lock();
        return !n || !n->held.pixels || !listed.insert(n.get()).second;
    });
    std::vector<std::shared_ptr<StepNode>> candidates;
    std::size_t bytes = 0;
    for (auto& n : lock_all(cache.holding)) {
        if (!only_the_cache_holds(*n)) continue;
        bytes += n->held.byte_size();
        candidates.push_back(std::move(n));
    }
    if (candidates.empty()) return;

    struct Target {
        std::shared_ptr<StepNode> step, held_by_then;
        bool next;
    };
    std::vector<Target> targets;
    std::size_t picture_bytes = 0;
    for (const StepCache::Reachable& r : cache.reachable)
        if (auto step = r.step.lock()) {
            picture_bytes =
                std::max(picture_bytes, std::size_t{4} * static_cast<std::size_t>(step->width) *
                                            static_cast<std::size_t>(step->height));
            targets.push_back({std::move(step), r.held_by_then.lock(), r.next});
        }
    // The fewer pictures the budget holds, the longer the remakes it allows,
    // so that the held pictures needed to keep them short fit.
    const double pictures =
        picture_bytes ? static_cast<double>(cache.budget_bytes) / static_cast<double>(picture_bytes)
                      : 0.0;
    const double limit = std::clamp(std::ceil(HISTORY_STEPS / std::max(pictures, 1.0)) - 1.0,
                                    SHORTEST_LIMIT, LONGEST_LIMIT);

    struct Costs {
        int slow_next = 0;  // next ones more than one step away from a held picture
        double longest = 0;
    };
    const auto costs = [&](const StepNode* dropping) {
        Costs c;
        for (const Target& t : targets) {
            const double cost = remake_cost(t.step.get(), dropping, t.held_by_then.get());
            if (t.next && cost > steps_to_make(t.step.get())) ++c.slow_next;
            c.longest = std::max(c.longest, cost);
        }
        return c;
    };
    Costs now = costs(nullptr);

    while (!candidates.empty()) {
        std::size_t best = 0;
        std::tuple<bool, int, double, std::uint64_t> best_score{};
        Costs best_costs;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Costs c = costs(candidates[i].get());
            const bool too_long = c.longest > limit && c.longest > now.longest;
            const std::tuple<bool, int, double, std::uint64_t> score{
                too_long, c.slow_next, c.longest, candidates[i]->last_use};
            if (i == 0 || score < best_score) {
                best = i;
                best_score = score;
                best_costs = c;
            }
        }
        if (std::get<0>(best_score)) break;
        if (bytes <= cache.budget_bytes && best_costs.slow_next > now.slow_next) break;
        bytes -= candidates[best]->held.byte_size();
        candidates[best]->held = {};
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
        now = best_costs;
    }
}

}  // namespace

StepNode::~StepNode() {
    MadeFrom* from = std::get_if<MadeFrom>(&recipe);
    if (!from) return;
    std::shared_ptr<StepNode> earlier = std::move(from->from);
    while (earlier && earlier.use_count() == 1) {
        MadeFrom* next = std::get_if<MadeFrom>(&earlier->recipe);
        std::shared_ptr<StepNode> further = next ? std::move(next->from) : nullptr;
        earlier = std::move(further);
    }
}

bool operator==(const Step& a, const Step& b) {
    if (a.node == b.node) return true;
    if (!a.node || !b.node) return false;
    if (a.width != b.width || a.height != b.height) return false;
    return picture_of(a) == picture_of(b);
}

bool operator==(const Step& a, const Picture& b) {
    if (!a.node) return false;
    if (a.width != b.width || a.height != b.height) return false;
    return picture_of(a) == b;
}

std::shared_ptr<StepCache> unbounded_step_cache() {
    auto cache = std::make_shared<StepCache>();
    cache->budget_bytes = std::numeric_limits<std::size_t>::max();
    cache->fixed_budget = true;
    return cache;
}

std::shared_ptr<StepCache> step_cache_with_budget(std::size_t bytes) {
    auto cache = std::make_shared<StepCache>();
    cache->budget_bytes = bytes;
    cache->fixed_budget = true;
    return cache;
}

std::size_t history_budget(std::size_t picture_bytes, std::uint64_t physical_bytes) {
    // Three pictures of a photo, two of a panorama, and all twenty steps of
    // anything up to a few megabytes.
    const std::size_t two = 2 * picture_bytes, three = 3 * picture_bytes;
    std::size_t budget = std::clamp<std::size_t>(320 * MIB, two, three);
    budget = std::max<std::size_t>(budget, 128 * MIB);
    if (physical_bytes > 0)
        budget = static_cast<std::size_t>(std::min<std::uint64_t>(budget, physical_bytes / 8));
    return budget;
}

std::uint64_t physical_memory_bytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#endif
}

Step record_step(const std::shared_ptr<StepCache>& cache, const Picture& picture, StepRecipe recipe,
                 double cost_seconds) {
    auto node = std::make_shared<StepNode>();
    node->width = picture.width;
    node->height = picture.height;
    node->recipe = std::move(recipe);
    node->cost_seconds = cost_seconds;
    node->cache = cache;
    hold(node, picture);
    return Step{node, picture.width, picture.height};
}

Picture picture_of(const Step& step) {
    std::shared_ptr<StepNode> n = step.node;
    if (!n) return {};
    if (n->held.pixels) {
        touch(*n);
        return n->held;
    }
    // Back along the recipes to the nearest picture that is held.
    std::vector<std::shared_ptr<StepNode>> to_make;
    while (!n->held.pixels) {
        to_make.push_back(n);
        const MadeFrom* from = made_from(n.get());
        if (!from) break;
        n = from->from;
    }
    Picture picture;
    if (n->held.pixels) {
        touch(*n);
        picture = n->held;
    } else {
        picture = std::get<MadeAnew>(n->recipe).make();
        hold(n, picture);
        to_make.pop_back();
    }
    const std::shared_ptr<StepCache> cache = step.node->cache.lock();
    while (!to_make.empty()) {
        const std::shared_ptr<StepNode> next = std::move(to_make.back());
        to_make.pop_back();
        picture = std::get<MadeFrom>(next->recipe).make(picture);
        hold(next, picture);
        // The pictures on the way stay only as far as the budget allows.
        if (cache) trim(*cache);
    }
    return picture;
}

void keep_within_budget(StepCache& cache, const std::vector<ReachableStep>& reachable) {
    cache.reachable.clear();
    for (const ReachableStep& r : reachable)
        if (r.step) cache.reachable.push_back({r.step, r.held_by_then, r.next});
    trim(cache);
}

std::size_t cache_only_bytes(const StepCache& cache) {
    std::size_t bytes = 0;
    for (const auto& w : cache.holding)
        if (const auto n = w.lock(); n && only_the_cache_holds(*n)) bytes += n->held.byte_size();
    return bytes;
}

}  // namespace ostrelu
