/*
 * Moves the editor between the pictures of its history and records new ones. Undo, redo and going
 * back take a picture from the history, while the commit functions and `start_afresh` hand one
 * over with the recipe that makes it again. Both paths set the working picture and end in
 * `update_canvas`. The picture on the canvas goes along with each history call, so it is read
 * before that redraw replaces it.
 */
#include "document/history_commands.h"

#include <utility>

#include "document/view.h"

namespace ostrelu {

namespace {

// The picture the canvas shows until the redraw that follows.
const Picture* shown_picture(const Callbacks& ui) {
    return ui.display ? ui.display->source() : nullptr;
}

// After Undo, Redo and "戻る": the picture they went to becomes the working one.
bool go_to(EditorState& s, std::optional<Picture> picture) {
    if (!picture) return false;
    s.working_picture = std::move(*picture);
    return true;
}

}  // namespace

void undo(EditorState& s, const Callbacks& ui) {
    if (!go_to(s, s.history.undo(shown_picture(ui)))) return;
    s.picture_offset = {0, 0};
    update_canvas(s, ui);
}

void redo(EditorState& s, const Callbacks& ui) {
    if (go_to(s, s.history.redo(shown_picture(ui)))) update_canvas(s, ui);
}

void revert_last(EditorState& s, const Callbacks& ui) {
    if (go_to(s, s.history.back(shown_picture(ui)))) update_canvas(s, ui);
}

void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture, StepRecipe recipe) {
    // The pictures the history makes ahead are shown sooner with their copies.
    if (ui.display)
        s.history.when_made_ahead(
            [copies = ui.display->made_ahead()](const Picture& made, const std::stop_token& stop) {
                // Captures the copies object, not the display, because this runs on the preparer's
                // thread.
                copies->make_copy(made, stop);
            });
    s.base_picture = picture;
    s.working_picture = picture;
    s.overlays.clear();
    s.picture_offset = {0, 0};
    s.history.start(picture, std::move(recipe), shown_picture(ui));
    update_canvas(s, ui);
}

void reset_all(EditorState& s, const Callbacks& ui) {
    start_afresh(s, ui, solid_picture(CANVAS_SIZE.width, CANVAS_SIZE.height, {255, 255, 255, 255}));
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& made, PictureMaker make) {
    StepRecipe recipe = KeptAsIs{};
    // The source node is read before `record` adds the new step, so the recipe starts from the
    // picture the edit was applied to.
    if (make) recipe = MadeFrom{s.history.working()->node, std::move(make)};
    s.working_picture = made;
    s.base_picture = made;
    s.history.record(made, std::move(recipe), true, shown_picture(ui));
    update_canvas(s, ui);
}

void commit_from_base(EditorState& s, const Callbacks& ui, const Picture& made, PictureMaker make) {
    // Successive slider moves each start from the base step, so their recipes do not chain on one
    // another.
    StepRecipe recipe = MadeFrom{s.history.base()->node, std::move(make)};
    s.working_picture = made;
    s.history.record(made, std::move(recipe), false, shown_picture(ui));
    update_canvas(s, ui);
}

}  // namespace ostrelu
