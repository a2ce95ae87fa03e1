#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

void add_history(EditorState& s);
void undo(EditorState& s, const Callbacks& ui);
void redo(EditorState& s, const Callbacks& ui);
void revert_last(EditorState& s, const Callbacks& ui);
void reset_all(EditorState& s, const Callbacks& ui);

// Makes `picture` the base, working, only history and last-state picture, as
// opening and reset do, and redraws.
void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture);

// Makes `picture` the working and base picture, records a step and redraws:
// the common end of every one-click edit.
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture);
// The same with the display copy of `picture` already made, so the redraw
// need not make it again.
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture, const Picture& display);

// Hands the display copy of `picture`, made along with it, to the next redraw.
void keep_display_copy(EditorState& s, const Picture& picture, const Picture& display);

}  // namespace ostrelu
