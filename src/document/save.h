#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "picture/file_io.h"

namespace ostrelu {

// "保存": flattens, asks for a file and writes the picture to it.
void save_image(EditorState& s, const Callbacks& ui);
// The same, writing the file through `steps`.
void save_image(EditorState& s, const Callbacks& ui, const FileSteps& steps);

}  // namespace ostrelu
