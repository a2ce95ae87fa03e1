#pragma once

#include <any>
#include <optional>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "picture/reduce_rows.h"

namespace ostrelu {

// The size at which the canvas shows a picture: reduced to fit
// MAX_DISPLAY_SIZE with its aspect ratio kept, never enlarged.
Size fit_size(Size picture);

// The size of a picture's display copy in device pixels, for a screen of
// `display_scale` device pixels per canvas pixel: the size the canvas shows it
// at (fit_size) times the scale, but never larger than the picture itself.
Size display_size(Size picture, double display_scale);

// The picture reduced to fit, ready for the canvas, at the screen's device pixels.
Picture make_display_copy(const Picture& picture, double display_scale = 1.0);

// What the canvas shows of the working picture: its display copy, reduced to
// fit at the screen's device pixels, kept until the working picture or the
// screen changes, together with what the window made of it to paint it. One
// per canvas; the commands reach it through Callbacks::display, hand it the
// copies they make along with a new picture, and the canvas draws from it.
class Display {
  public:
    double scale() const { return scale_; }
    // What the canvas asks for: pictures reduced to fit at this scale.
    DisplayFit fit() const { return {MAX_DISPLAY_SIZE, scale_}; }
    // The canvas is on a screen of `scale` device pixels per canvas pixel.
    // True when that changed the scale; the copy held is then let go.
    bool set_scale(double scale);

    // The copy held for `picture`, or none.
    const Picture* copy_of(const Picture& picture) const;
    // The copy of `picture`: the one held, or one made now and held.
    const Picture& copy_for(const Picture& picture);
    // Holds `copy`, made for this scale along with `picture`, as its copy.
    void keep(const Picture& picture, const Picture& copy);
    // The picture whose copy is held, or none.
    const Picture* source() const { return source_ ? &*source_ : nullptr; }

    // What the window made of the copy to paint it; let go with the copy.
    std::any painted;

  private:
    double scale_ = 1.0;
    std::optional<Picture> source_;
    std::optional<Picture> copy_;
};

// What Callbacks::display asks a new picture's display copy to be, or none
// where nothing is shown.
std::optional<DisplayFit> display_fit(const Callbacks& ui);

// Redraws the canvas from the state. The display copy is remade only when the
// working picture or the screen's scale changed since it was last made.
void update_canvas(EditorState& s, const Callbacks& ui);

// The canvas is shown on a screen of `display_scale` device pixels per canvas
// pixel (from start-up, and whenever the window moves to another screen).
// Redraws at once when that changes the display copy.
void set_display_scale(EditorState& s, const Callbacks& ui, double display_scale);

}  // namespace ostrelu
