#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "effects/effect_table.h"

namespace ostrelu {

// A one-click edit of the working picture, which becomes the base picture and a step.
void apply_effect(EditorState& s, const Callbacks& ui, const OneClickEffect& effect);

// A tone slider: the working picture becomes the base picture enhanced by `factor`.
void adjust_tone(EditorState& s, const Callbacks& ui, const ToneSlider& slider, double factor);

}  // namespace ostrelu
