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

}  // namespace ostrelu
