#pragma once

#include <functional>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "document/history.h"

// The commands that move the editor between the pictures of its history, and
// the common frame of every command that records a new one.
namespace ostrelu {

// How a picture is made from another one; the same input always gives the same bytes.
using PictureMaker = std::function<Picture(const Picture&)>;

void undo(EditorState& s, const Callbacks& ui);
void redo(EditorState& s, const Callbacks& ui);
void revert_last(EditorState& s, const Callbacks& ui);
void reset_all(EditorState& s, const Callbacks& ui);

// Makes `picture` the base, working, only history and last-state picture, as
// opening and reset do, and redraws. `recipe` makes it again from nothing the
// history holds (an opened file's bytes).
void start_afresh(EditorState& s, const Callbacks& ui, const Picture& picture,
                  StepRecipe recipe = KeptAsIs{});

// Makes `made` the working and base picture, records it as a step and
// redraws (from the display copy made along with it, where the command made
// one): the common frame of every one-click edit and of flattening. `make` makes the
// picture again from the working picture it was made from; without one, the
// step keeps the picture.
void commit_edit(EditorState& s, const Callbacks& ui, const Picture& made, PictureMaker make = {});

// The same for a picture that `make` made from the base picture, which stays
// the base picture: the common frame of the tone sliders.
void commit_from_base(EditorState& s, const Callbacks& ui, const Picture& made, PictureMaker make);

}  // namespace ostrelu
