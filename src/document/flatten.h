#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// "確定配置": paints the working picture at its offset and every overlay onto a
// new white canvas-sized picture, which becomes the working and base picture.
void commit_objects(EditorState& s, const Callbacks& ui);

}  // namespace ostrelu
