#include "document/history.h"

#include <utility>

namespace ostrelu {

StepCache& History::cache_for_use() {
    if (!cache_) cache_ = std::make_shared<StepCache>();
    return *cache_;
}

// Tells the cache what Undo, Redo and "戻る" can reach now, so that it keeps
// the right pictures and lets go of the rest.
void History::keep_within_budget(const Picture* shown) {
    if (!cache_) return;
    std::vector<ReachableStep> reachable;
    const std::size_t n = steps_.size();
    for (std::size_t i = 0; i < n; ++i) reachable.push_back({steps_[i].node, {}, i + 2 == n});
    // Redo reaches its steps one by one, each after the one before it.
    const std::shared_ptr<StepNode> working = working_ ? working_->node : nullptr;
    for (std::size_t i = redo_.size(); i-- > 0;)
        reachable.push_back({redo_[i].node, i + 1 < redo_.size() ? redo_[i + 1].node : working,
                             i + 1 == redo_.size()});
    if (last_) reachable.push_back({last_->node, {}, true});
    ostrelu::keep_within_budget(*cache_, std::move(reachable), held_elsewhere(shown));
}

// Has the pictures of the next Undo, Redo and "戻る" that the cache let go
// made again while the editor waits. Only after Undo, Redo and "戻る", which are
// often pressed again: after an edit, the picture before it is let go only
// where the budget has no room for it, and making it would be wasted on the
// next edit.
void History::prepare_next() const {
    if (!preparer_) return;
    const std::size_t n = steps_.size();
    // The next Undo first, the command most often pressed again.
    std::vector<std::shared_ptr<StepNode>> next;
    if (n >= 2) next.push_back(steps_[n - 2].node);
    if (!redo_.empty()) next.push_back(redo_.back().node);
    if (last_) next.push_back(last_->node);
    std::erase_if(next, [](const std::shared_ptr<StepNode>& step) { return step->held.pixels; });
    if (!next.empty()) preparer_->prepare(std::move(next), made_ahead_);
}

void History::pause_making_ahead() const {
    if (preparer_) preparer_->pause();
}

void History::prepare_ahead() {
    if (!preparer_) preparer_ = std::make_unique<StepPreparer>();
}

// The pictures the editor holds now: the working and base pictures, and the
// one the canvas shows.
std::vector<Picture> History::held_elsewhere(const Picture* shown) const {
    std::vector<Picture> held;
    for (const std::optional<Step>& step : {working_, base_})
        if (step) held.push_back(step->node->held);
    if (shown) held.push_back(*shown);
    return held;
}

// Makes the picture of `step`; the cache, which may let go of the pictures
// made on the way, learns first what the editor holds now.
Picture History::make(const Step& step, const Picture* shown) {
    if (cache_) tell_held_elsewhere(*cache_, held_elsewhere(shown));
    return picture_of(step);
}

void History::start(const Picture& picture, StepRecipe recipe, const Picture* shown) {
    pause_making_ahead();
    StepCache& cache = cache_for_use();
    if (!cache.fixed_budget) {
        cache.budget_bytes = history_budget(picture.byte_size(), physical_memory_bytes());
        prepare_ahead();
    }
    const Step step = record_step(cache_, picture, std::move(recipe));
    working_ = base_ = last_ = step;
    steps_.assign(1, step);
    redo_.clear();
    keep_within_budget(shown);
}

void History::record(const Picture& picture, StepRecipe recipe, bool is_base,
                     const Picture* shown) {
    pause_making_ahead();
    cache_for_use();
    const Step step = record_step(cache_, picture, std::move(recipe));
    working_ = last_ = step;
    if (is_base) base_ = step;
    steps_.push_back(step);
    if (steps_.size() > MAX_HISTORY) steps_.erase(steps_.begin());
    redo_.clear();
    keep_within_budget(shown);
}

std::optional<Picture> History::undo(const Picture* shown) {
    pause_making_ahead();
    if (steps_.size() < 2) {
        prepare_next();
        return std::nullopt;
    }
    Picture picture = make(steps_[steps_.size() - 2], shown);
    redo_.push_back(std::move(steps_.back()));
    steps_.pop_back();
    working_ = steps_.back();
    keep_within_budget(shown);
    prepare_next();
    return picture;
}

std::optional<Picture> History::redo(const Picture* shown) {
    pause_making_ahead();
    if (redo_.empty()) {
        prepare_next();
        return std::nullopt;
    }
    Picture picture = make(redo_.back(), shown);
    working_ = redo_.back();
    steps_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    keep_within_budget(shown);
    prepare_next();
    return picture;
}

std::optional<Picture> History::back(const Picture* shown) {
    pause_making_ahead();
    if (!last_ || !working_) {
        prepare_next();
        return std::nullopt;
    }
    Picture picture = make(*last_, shown);
    std::swap(*working_, *last_);
    keep_within_budget(shown);
    prepare_next();
    return picture;
}

}  // namespace ostrelu
