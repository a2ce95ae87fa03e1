#include "document/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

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
// DECODE_STEPS steps. A JPEG decodes in the time of ten to fourteen effects
// (on two cores, 24 to 268 MP), but holding the opened picture for that costs
// a picture that the steps near the working one need more: the history makes
// it again on its own thread ahead of the Undo that reaches it.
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
    n->held = picture;
    touch(*n);
    const std::shared_ptr<StepCache> cache = n->cache.lock();
    if (!cache) return;
    // Listed once, however often it is let go and made again.
    const bool listed =
        std::any_of(cache->holding.begin(), cache->holding.end(),
                    [&n](const std::weak_ptr<StepNode>& w) { return w.lock() == n; });
    if (!listed) cache->holding.push_back(n);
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

// Whether letting go of `n`'s picture frees memory: it can be made again, and
// neither the editor holds it nor is it `in_use`, just made for a caller.
bool only_the_cache_holds(const StepCache& cache, const StepNode& n,
                          const StepNode* in_use = nullptr) {
    if (!n.held.pixels || !can_be_made_again(&n) || &n == in_use) return false;
    for (const std::weak_ptr<const std::uint8_t[]>& held : cache.held_elsewhere)
        if (held.lock() == n.held.pixels) return false;
    return true;
}

// The most steps that making a reachable picture again may take: the fewer
// pictures the budget holds, the longer the remakes it allows, so that the
// held pictures needed to keep them short fit.
double remake_limit(std::size_t budget_bytes, const std::vector<ReachableStep>& targets) {
    std::size_t picture_bytes = 0;
    for (const ReachableStep& t : targets)
        if (const auto step = t.step.lock())
            picture_bytes =
                std::max(picture_bytes, std::size_t{4} * static_cast<std::size_t>(step->width) *
                                            static_cast<std::size_t>(step->height));
    const double pictures =
        picture_bytes ? static_cast<double>(budget_bytes) / static_cast<double>(picture_bytes)
                      : 0.0;
    return std::clamp(std::ceil(HISTORY_STEPS / std::max(pictures, 1.0)) - 1.0, SHORTEST_LIMIT,
                      LONGEST_LIMIT);
}

// Lets go of every picture that only the cache holds and that is not worth
// its memory: within the budget, the picture of each next Undo, Redo and "戻る"
// stays held (going back costs no pixel work) and at worst one step away from
// a held picture, and no reachable picture more steps away than the limit.
// Beyond the budget it lets go even of those that keep the next commands one
// step away, the least useful first, but never of those that keep remaking
// within the limit.
void trim(StepCache& cache, const StepNode* in_use = nullptr) {
    if (cache.budget_bytes == std::numeric_limits<std::size_t>::max()) return;
    std::vector<std::shared_ptr<StepNode>> candidates;
    std::size_t bytes = 0;
    std::erase_if(cache.holding, [&](const std::weak_ptr<StepNode>& w) {
        std::shared_ptr<StepNode> n = w.lock();
        if (!n || !n->held.pixels) return true;
        if (only_the_cache_holds(cache, *n, in_use)) {
            bytes += n->held.byte_size();
            candidates.push_back(std::move(n));
        }
        return false;
    });
    if (candidates.empty()) return;

    const std::vector<ReachableStep>& targets = cache.reachable;
    const double limit = remake_limit(cache.budget_bytes, targets);

    // What letting go of `dropping` as well leaves: how many next steps are
    // more than one step away from a held picture, and the longest remake.
    struct Costs {
        int slow_next = 0;
        int unheld_next = 0;  // next steps whose pictures must be made at all
        double longest = 0;
    };
    const auto costs = [&](const StepNode* dropping) {
        Costs c;
        for (const ReachableStep& t : targets) {
            const auto step = t.step.lock();
            if (!step) continue;
            const double cost = remake_cost(step.get(), dropping, t.held_by_then.lock().get());
            if (t.next && cost > steps_to_make(step.get())) ++c.slow_next;
            if (t.next && cost > 0) ++c.unheld_next;
            c.longest = std::max(c.longest, cost);
        }
        return c;
    };
    Costs now = costs(nullptr);

    // The least useful picture first: one whose loss keeps every remake within
    // the limit (or no longer than now), slows the fewest next steps,
    // lengthens the longest remake least, and was used longest ago.
    while (!candidates.empty()) {
        using Score = std::tuple<bool, int, int, double, std::uint64_t>;
        std::optional<std::pair<Score, Costs>> best;
        std::size_t best_index = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Costs c = costs(candidates[i].get());
            const Score score{c.longest > limit && c.longest > now.longest, c.slow_next,
                              c.unheld_next, c.longest, candidates[i]->last_use};
            if (!best || score < best->first) {
                best.emplace(score, c);
                best_index = i;
            }
        }
        const auto& [score, after] = *best;
        if (std::get<0>(score)) break;
        if (bytes <= cache.budget_bytes &&
            (after.slow_next > now.slow_next || after.unheld_next > now.unheld_next))
            break;
        bytes -= candidates[best_index]->held.byte_size();
        candidates[best_index]->held = {};
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best_index));
        now = after;
    }
}

}  // namespace

void StepNode::Release::operator()(StepNode* node) const noexcept {
    // Nodes let go while one is being deleted wait in a list, which the
    // outermost call works through.
    thread_local StepNode* waiting = nullptr;
    thread_local bool releasing = false;
    node->next_released_ = waiting;
    waiting = node;
    if (releasing) return;
    releasing = true;
    while (waiting) {
        StepNode* next = waiting;
        waiting = next->next_released_;
        delete next;
    }
    releasing = false;
}

std::size_t history_budget(std::size_t picture_bytes, std::uint64_t physical_bytes) {
    // Three pictures, and all twenty steps of anything up to a few megabytes;
    // and one more, the next Undo's, held so that going back costs no pixel
    // work. A larger picture needs as many to keep its remakes short.
    std::size_t budget = 4 * picture_bytes;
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

Step record_step(const std::shared_ptr<StepCache>& cache, const Picture& picture,
                 StepRecipe recipe) {
    std::shared_ptr<StepNode> node(new StepNode, StepNode::Release{});
    node->width = picture.width;
    node->height = picture.height;
    node->recipe = std::move(recipe);
    node->cache = cache;
    hold(node, picture);
    return Step{node};
}

Picture picture_of(const Step& step, const std::stop_token& stop) {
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
        picture = std::get<MadeAnew>(n->recipe).make(stop);
        hold(n, picture);
        to_make.pop_back();
    }
    const std::shared_ptr<StepCache> cache = step.node->cache.lock();
    while (!to_make.empty()) {
        if (stop.stop_requested()) return {};
        const std::shared_ptr<StepNode> next = std::move(to_make.back());
        to_make.pop_back();
        picture = std::get<MadeFrom>(next->recipe).make(picture);
        hold(next, picture);
        // The pictures on the way stay only as far as the budget allows.
        if (cache) trim(*cache, next.get());
    }
    return picture;
}

void keep_within_budget(StepCache& cache, std::vector<ReachableStep> reachable,
                        const std::vector<Picture>& held_elsewhere) {
    cache.reachable = std::move(reachable);
    tell_held_elsewhere(cache, held_elsewhere);
    trim(cache);
}

void tell_held_elsewhere(StepCache& cache, const std::vector<Picture>& held_elsewhere) {
    cache.held_elsewhere.clear();
    for (const Picture& picture : held_elsewhere)
        if (picture.pixels) cache.held_elsewhere.push_back(picture.pixels);
}

}  // namespace ostrelu
