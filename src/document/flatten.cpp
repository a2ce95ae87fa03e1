#include "document/flatten.h"

#include <cstring>

#include "document/history_commands.h"
#include "document/view.h"
#include "picture/composite.h"

namespace ostrelu {

namespace {

// Everything is painted into a new picture first, so that a failure part way
// leaves the state as it was.
Picture flattened(const EditorState& s) {
    PixelBuffer canvas(CANVAS_SIZE.width, CANVAS_SIZE.height);
    std::memset(canvas.data(), 255, canvas.byte_size());  // opaque white
    masked_paste(canvas, *s.working_picture, s.picture_offset);
    for (const Overlay& overlay : s.overlays) paint(canvas, overlay);
    return std::move(canvas).freeze();
}

}  // namespace

void commit_objects(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Picture flat = flattened(s);
    s.overlays.clear();
    s.picture_offset = {0, 0};
    // Kept as it is: a canvas-sized picture costs less to keep than its
    // overlays, whose stamps may be large pictures.
    commit_edit(s, ui, flat);
}

}  // namespace ostrelu
