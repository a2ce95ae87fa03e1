#include "document/history.h"

#include "document/view.h"

namespace ostrelu {

void add_history(EditorState& s) {
    if (!s.working_picture) return;
    s.history.push_back(*s.working_picture);
    if (s.history.size() > MAX_HISTORY) s.history.erase(s.history.begin());
    s.redo_stack.clear();
    s.last_state = s.working_picture;
}

void undo(EditorState& s, const Callbacks& ui) {
    if (s.history.size() < 2) return;
    s.redo_stack.push_back(std::move(s.history.back()));
    s.history.pop_back();
    s.working_picture = s.history.back();
    s.picture_offset = {0, 0};
    update_canvas(s, ui);
}

void redo(EditorState& s, const Callbacks& ui) {
    if (s.redo_stack.empty()) return;
    s.working_picture = std::move(s.redo_stack.back());
    s.redo_stack.pop_back();
    s.history.push_back(*s.working_picture);
    update_canvas(s, ui);
}

void revert_last(EditorState& s, const Callbacks& ui) {
    if (!s.last_state) return;
    std::swap(s.working_picture, s.last_state);
    update_canvas(s, ui);
}

void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture) {
    s.base_picture = picture;
    s.working_picture = picture;
    s.history.assign(1, picture);
    s.redo_stack.clear();
    s.overlays.clear();
    s.last_state = picture;
    s.picture_offset = {0, 0};
    update_canvas(s, ui);
}

void reset_all(EditorState& s, const Callbacks& ui) {
    start_afresh(s, ui, solid_picture(CANVAS_SIZE.width, CANVAS_SIZE.height, {255, 255, 255, 255}));
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture) {
    s.working_picture = picture;
    s.base_picture = picture;
    add_history(s);
    update_canvas(s, ui);
}

void keep_display_copy(EditorState& s, const Picture& picture, const Picture& display) {
    s.display_copy = display;
    s.display_copy_source = picture;
}

void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture, const Picture& display) {
    keep_display_copy(s, picture, display);
    commit_edit(s, ui, picture);
}

}  // namespace ostrelu
