#include "support/states.h"

#include "document/history_commands.h"
#include "document/view.h"
#include "support/fixtures.h"
#include "support/overlays.h"

namespace ostrelu::testing {

EditorState busy_state(const Callbacks& ui) {
    EditorState s;
    start_afresh(s, ui, gradient_picture(7, 5));
    commit_edit(s, ui, {gradient_picture(6, 4, true)});
    commit_edit(s, ui, {gradient_picture(3, 8)});
    undo(s, ui);
    s.picture_offset = {3, -2};
    s.overlays.push_back(text_overlay(50, 50, "こんにちは"));
    s.overlays.push_back(
        scaled_turned(stamp_overlay(120, 50, gradient_picture(2, 3, true)), 1.5, 0));
    s.gesture = {HeldOverlay{1}, {130, 60}, GestureMode::scale};
    update_canvas(s, ui);
    return s;
}

}  // namespace ostrelu::testing
