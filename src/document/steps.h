#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

#include "picture/picture.h"

// The pictures of the history, kept as recipes: every recorded picture is made
// from another one by a deterministic operation (an effect of the working
// picture, a slider of the base picture) or from the bytes of an opened file,
// so its pixels can be let go and made again, bit for bit, when Undo, Redo or
// "戻る" comes back to it. A cache with a byte budget decides which pixels stay.
namespace ostrelu {

// How a step's picture can be made again.
struct KeptAsIs {};  // it cannot: its pixels are never let go
struct MadeAnew {    // from nothing the history holds (an opened file's bytes)
    // Asked to stop, it may stop part-way and throw instead.
    std::function<Picture(const std::stop_token&)> make;
};
struct StepNode;
struct MadeFrom {  // from the picture of an earlier step
    std::shared_ptr<StepNode> from;
    std::function<Picture(const Picture&)> make;
};
using StepRecipe = std::variant<KeptAsIs, MadeAnew, MadeFrom>;

struct StepCache;

struct StepNode {
    int width = 0;
    int height = 0;
    StepRecipe recipe;
    // The pixels while they are held; empty once the cache let them go.
    Picture held;
    std::uint64_t last_use = 0;
    std::weak_ptr<StepCache> cache;

    StepNode() = default;
    StepNode(const StepNode&) = delete;
    StepNode& operator=(const StepNode&) = delete;

    // Letting go of a step lets go of the one it was made from, once nothing
    // else holds that, and so on back along a line that a long session makes
    // thousands of steps long: they are let go one after another, not by
    // recursion. Every node is made with this as its deleter.
    struct Release {
        void operator()(StepNode* node) const noexcept;
    };

  private:
    StepNode* next_released_ = nullptr;
};

// One recorded picture, its size in its node. Copies share it; steps are
// equal when they are the same step (compare picture_of for their pixels).
struct Step {
    std::shared_ptr<StepNode> node;

    friend bool operator==(const Step&, const Step&) = default;
};

// A step that Undo, Redo or "戻る" can reach now. The cache keeps these weakly:
// the history alone decides how long a step lives.
struct ReachableStep {
    std::weak_ptr<StepNode> step;
    // What the working picture is by the time this step comes next, so held
    // then: for a step that only Redo reaches, the one redone before it.
    std::weak_ptr<StepNode> held_by_then;
    bool next = false;  // the very next Undo, Redo or "戻る" reaches it
};

// The pictures that the history keeps beyond those that the editor holds
// anyway (the working and base pictures, and the one the canvas shows until
// it is redrawn), within `budget_bytes`.
// Pictures made again follow the shortest line of recipes from a held picture;
// the cache lets go first of the pictures that lengthen those lines least and
// keeps every line short enough that making a picture again costs at most a
// few effects, going over the budget rather than beyond that.
struct StepCache {
    std::size_t budget_bytes = 0;
    bool fixed_budget = false;  // else sized from each new first picture
    std::vector<std::weak_ptr<StepNode>> holding;
    // The steps that Undo, Redo and "戻る" can reach now.
    std::vector<ReachableStep> reachable;
    // The pixels of the pictures the editor holds: keeping them costs nothing.
    std::vector<std::weak_ptr<const std::uint8_t[]>> held_elsewhere;
    std::uint64_t clock = 0;
};

// The budget for a history of pictures of `picture_bytes` each on a machine
// with `physical_bytes` of memory: four pictures' worth, and never more than
// an eighth of the memory.
std::size_t history_budget(std::size_t picture_bytes, std::uint64_t physical_bytes);
// The machine's physical memory, or 0 when it cannot be told.
std::uint64_t physical_memory_bytes();

// Records a picture just made, with how to make it again.
Step record_step(const std::shared_ptr<StepCache>& cache, const Picture& picture,
                 StepRecipe recipe);

// The step's picture: held, or made again from its recipe. Asked to stop, it
// returns none once the picture it is making is made and held, or throws
// part-way through a decode.
Picture picture_of(const Step& step, const std::stop_token& stop = {});

// Tells the cache which steps can be reached now and whose pictures the editor
// holds, and lets go of the pictures that are not worth their memory.
void keep_within_budget(StepCache& cache, std::vector<ReachableStep> reachable,
                        const std::vector<Picture>& held_elsewhere);
// Tells the cache which pictures the editor holds, without trimming.
void tell_held_elsewhere(StepCache& cache, const std::vector<Picture>& held_elsewhere);

}  // namespace ostrelu
