#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "document/step_preparer.h"
#include "document/steps.h"

namespace ostrelu {

inline constexpr std::size_t MAX_HISTORY = 20;

// The recorded pictures that Undo, Redo and "戻る" move between, and the cache
// that keeps them within its budget.
//
// While a picture is open (before, all is empty):
// - `steps` holds 1 to MAX_HISTORY steps, oldest first, and `redo_steps` those
//   undone since the last record, the most recently undone last; the two hold
//   at most MAX_HISTORY together.
// - `working` and `base` are the steps of the editor's working and base
//   pictures (the next effect is made from the one, the sliders from the
//   other); `last` is the step "戻る" swaps with the working one.
// - The cache knows which steps can be reached next and holds only the
//   pictures that keep reaching them quick.
//
// open and reset (start): one step becomes all of them. record: a new step
// becomes the working, the last and the newest one, the oldest beyond
// MAX_HISTORY goes, and the redo steps go; an effect's step is the base as
// well. Undo: the step before the newest becomes the working one, the newest
// goes to the redo steps. Redo: the other way. "戻る": the working and the last
// step swap. Each makes its picture before it changes anything, so that a
// failure leaves the history as it was.
//
// `shown` is the picture the canvas shows until it is redrawn, which costs the
// cache nothing to keep.
//
// After each Undo, Redo and "戻る", the pictures of the next ones that the
// cache let go are made again on a thread of their own (StepPreparer), which
// every command pauses before it touches the cache. The editor's history does
// this from its first picture on; one given a cache does it when told to.
class History {
  public:
    History() = default;
    // One history owns its cache and the thread that makes its pictures
    // ahead: a copy would share both with no one to keep them apart.
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    History(History&&) noexcept = default;
    History& operator=(History&&) noexcept = default;
    ~History() = default;

    const std::vector<Step>& steps() const { return steps_; }
    const std::vector<Step>& redo_steps() const { return redo_; }
    const std::optional<Step>& last() const { return last_; }
    const std::optional<Step>& working() const { return working_; }
    const std::optional<Step>& base() const { return base_; }

    // Hands each picture made ahead to `made`, on the thread that made it,
    // which asks it to stop through the token when paused.
    void when_made_ahead(std::function<void(const Picture&, const std::stop_token&)> made) {
        made_ahead_ = std::move(made);
    }
    // Stops making pictures ahead, within a band of rows of the picture being
    // made, until the next Undo, Redo or "戻る": every command calls it before
    // it uses libvips or the cache, so that the two never share the processor,
    // the memory or the cache.
    void pause_making_ahead() const;

    void start(const Picture& picture, StepRecipe recipe, const Picture* shown);
    // `is_base`: the new step is the base one too.
    void record(const Picture& picture, StepRecipe recipe, bool is_base, const Picture* shown);
    // The new working picture, or none when there is nothing to go to.
    std::optional<Picture> undo(const Picture* shown);
    std::optional<Picture> redo(const Picture* shown);
    std::optional<Picture> back(const Picture* shown);

    // Steps are compared as steps, never by decoding their pictures.
    friend bool operator==(const History& a, const History& b) {
        return a.steps_ == b.steps_ && a.redo_ == b.redo_ && a.last_ == b.last_ &&
               a.working_ == b.working_ && a.base_ == b.base_ && a.cache_ == b.cache_;
    }

  private:
    // Where the tests and benchmarks look inside: they fix the cache's
    // budget, have pictures made ahead with a cache of their own, and wait
    // for them (tests/support/history_internals.h).
    friend struct HistoryInternals;

    StepCache& cache_for_use();
    std::vector<Picture> held_elsewhere(const Picture* shown) const;
    Picture make(const Step& step, const Picture* shown);
    void keep_within_budget(const Picture* shown);
    void prepare_next() const;
    void prepare_ahead();

    std::vector<Step> steps_;
    std::vector<Step> redo_;
    std::optional<Step> last_;
    std::optional<Step> working_;
    std::optional<Step> base_;
    std::shared_ptr<StepCache> cache_;
    std::function<void(const Picture&, const std::stop_token&)> made_ahead_;
    // Last, so that it is let go first: its thread stops before the steps go.
    std::unique_ptr<StepPreparer> preparer_;
};

}  // namespace ostrelu
