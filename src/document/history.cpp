#include "document/history.h"

#include "document/view.h"

namespace ostrelu {

namespace {

// The budget is set by the first picture (start_afresh) unless fixed from outside.
StepCache& cache_of(EditorState& s) {
    if (!s.step_cache) s.step_cache = std::make_shared<StepCache>();
    return *s.step_cache;
}

// The step that `picture` is the picture of, as remembered in `known`. A
// picture set from outside the history gets a step that keeps it.
Step step_of(EditorState& s, std::optional<Step>& known, const Picture& picture) {
    if (known && known->node && known->node->held.pixels == picture.pixels) return *known;
    cache_of(s);
    known = record_step(s.step_cache, picture, KeptAsIs{}, 0);
    return *known;
}

Step working_step(EditorState& s) {
    return step_of(s, s.working_step, *s.working_picture);
}

Step base_step(EditorState& s) {
    return step_of(s, s.base_step, *s.base_picture);
}

// Tells the cache what Undo, Redo and "戻る" can reach now, so that it keeps
// the right pictures and lets go of the rest.
void keep_within_budget(EditorState& s) {
    if (!s.step_cache) return;
    std::vector<ReachableStep> reachable;
    const std::size_t n = s.history.size();
    for (std::size_t i = 0; i < n; ++i)
        reachable.push_back({s.history[i].node, nullptr, i + 2 == n});
    // Redo reaches its steps one by one, each after the one before it.
    const std::shared_ptr<StepNode> working = s.working_step ? s.working_step->node : nullptr;
    for (std::size_t i = s.redo_stack.size(); i-- > 0;)
        reachable.push_back({s.redo_stack[i].node,
                             i + 1 < s.redo_stack.size() ? s.redo_stack[i + 1].node : working,
                             i + 1 == s.redo_stack.size()});
    if (s.last_state) reachable.push_back({s.last_state->node, nullptr, true});
    keep_within_budget(*s.step_cache, reachable);
}

}  // namespace

void add_history(EditorState& s, StepRecipe recipe, double cost_seconds) {
    if (!s.working_picture) return;
    cache_of(s);
    const Step step =
        record_step(s.step_cache, *s.working_picture, std::move(recipe), cost_seconds);
    s.working_step = step;
    s.history.push_back(step);
    if (s.history.size() > MAX_HISTORY) s.history.erase(s.history.begin());
    s.redo_stack.clear();
    s.last_state = step;
    keep_within_budget(s);
}

void undo(EditorState& s, const Callbacks& ui) {
    if (s.history.size() < 2) return;
    // Made before anything changes: a failure leaves the state as it was.
    Picture picture = picture_of(s.history[s.history.size() - 2]);
    s.redo_stack.push_back(std::move(s.history.back()));
    s.history.pop_back();
    s.working_picture = std::move(picture);
    s.working_step = s.history.back();
    s.picture_offset = {0, 0};
    keep_within_budget(s);
    update_canvas(s, ui);
}

void redo(EditorState& s, const Callbacks& ui) {
    if (s.redo_stack.empty()) return;
    Picture picture = picture_of(s.redo_stack.back());
    s.working_picture = std::move(picture);
    s.working_step = s.redo_stack.back();
    s.history.push_back(std::move(s.redo_stack.back()));
    s.redo_stack.pop_back();
    keep_within_budget(s);
    update_canvas(s, ui);
}

void revert_last(EditorState& s, const Callbacks& ui) {
    if (!s.last_state) return;
    Picture picture = picture_of(*s.last_state);
    Step was_working = working_step(s);
    s.working_picture = std::move(picture);
    s.working_step = std::move(*s.last_state);
    s.last_state = std::move(was_working);
    keep_within_budget(s);
    update_canvas(s, ui);
}

void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture, StepRecipe recipe,
                  double cost_seconds) {
    StepCache& cache = cache_of(s);
    if (!cache.fixed_budget)
        cache.budget_bytes = history_budget(picture.byte_size(), physical_memory_bytes());
    const Step step = record_step(s.step_cache, picture, std::move(recipe), cost_seconds);
    s.base_picture = picture;
    s.working_picture = picture;
    s.working_step = step;
    s.base_step = step;
    s.history.assign(1, step);
    s.redo_stack.clear();
    s.overlays.clear();
    s.last_state = step;
    s.picture_offset = {0, 0};
    keep_within_budget(s);
    update_canvas(s, ui);
}

void reset_all(EditorState& s, const Callbacks& ui) {
    start_afresh(s, ui, solid_picture(CANVAS_SIZE.width, CANVAS_SIZE.height, {255, 255, 255, 255}));
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture,
                 const Picture& display, PictureMaker make) {
    const Step from = working_step(s);
    keep_display_copy(s, picture, display);
    s.working_picture = picture;
    s.base_picture = picture;
    add_history(s, MadeFrom{from.node, std::move(make)});
    s.base_step = s.working_step;
    update_canvas(s, ui);
}

void commit_from_base(EditorState& s, const Callbacks& ui, const Picture& picture,
                      const Picture& display, PictureMaker make) {
    const Step from = base_step(s);
    keep_display_copy(s, picture, display);
    s.working_picture = picture;
    add_history(s, MadeFrom{from.node, std::move(make)});
    update_canvas(s, ui);
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture) {
    s.working_picture = picture;
    s.base_picture = picture;
    add_history(s);
    s.base_step = s.working_step;
    update_canvas(s, ui);
}

void keep_display_copy(EditorState& s, const Picture& picture, const Picture& display) {
    s.display_copy = display;
    s.display_copy_source = picture;
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture,
                 const Picture& display) {
    keep_display_copy(s, picture, display);
    commit_edit(s, ui, picture);
}

}  // namespace ostrelu
