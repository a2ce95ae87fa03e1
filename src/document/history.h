#pragma once

#include <functional>

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// How a picture is made from another one; the same input always gives the same bytes.
using PictureMaker = std::function<Picture(const Picture&)>;

// Records the working picture as a new step. `recipe` says how to make it
// again once its pixels are let go; without one they are kept.
void add_history(EditorState& s, StepRecipe recipe = KeptAsIs{}, double cost_seconds = 0);
void undo(EditorState& s, const Callbacks& ui);
void redo(EditorState& s, const Callbacks& ui);
void revert_last(EditorState& s, const Callbacks& ui);
void reset_all(EditorState& s, const Callbacks& ui);

// Makes `picture` the base, working, only history and last-state picture, as
// opening and reset do, and redraws. `recipe` makes it again from nothing the
// history holds (an opened file's bytes).
void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture,
                  StepRecipe recipe = KeptAsIs{}, double cost_seconds = 0);

// Makes `picture`, which `make` made from the working picture along with its
// display copy `display`, the working and base picture, records a step and
// redraws: the common frame of every one-click edit. The step keeps `make` to
// make the picture again.
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture,
                 const Picture& display, PictureMaker make);

// The same for a picture that `make` made from the base picture, which stays
// the base picture: the common frame of the tone sliders.
void commit_from_base(EditorState& s, const Callbacks& ui, const Picture& picture,
                      const Picture& display, PictureMaker make);

// The same for a picture made by no recipe, which the history keeps as it is
// (flattening).
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture);
// The same with the display copy of `picture` already made, so the redraw
// need not make it again.
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& picture,
                 const Picture& display);

// Hands the display copy of `picture`, made along with it, to the next redraw.
void keep_display_copy(EditorState& s, const Picture& picture, const Picture& display);

}  // namespace ostrelu
