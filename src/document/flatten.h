#pragma once

#include <string>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "picture/file_io.h"

namespace ostrelu {

// "確定配置": paints the working picture at its offset and every overlay onto a
// new white canvas-sized picture, which becomes the working and base picture.
void commit_objects(EditorState& s, const Callbacks& ui);

// "保存": flattens, asks for a file and writes the picture to it.
void save_image(EditorState& s, const Callbacks& ui);
// The same, writing the file through `steps`.
void save_image(EditorState& s, const Callbacks& ui, const FileSteps& steps);

}  // namespace ostrelu
