#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// "文字追加" and "スタンプ追加": add an overlay at (50, 50).
void add_text(EditorState& s, const Callbacks& ui);
void add_stamp(EditorState& s, const Callbacks& ui);

}  // namespace ostrelu
