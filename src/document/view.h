#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "picture/reduce_rows.h"
#include "picture/row_sink.h"

namespace ostrelu {

// The size at which the canvas shows a picture: reduced to fit
// MAX_DISPLAY_SIZE with its aspect ratio kept, never enlarged.
Size fit_size(Size picture);

// The display copy the canvas asks for: the picture reduced to fit `box` (in
// canvas pixels), made at `scale` device pixels per canvas pixel.
struct DisplayFit {
    Size box = MAX_DISPLAY_SIZE;
    double scale = 1.0;
    // The copy's size for a picture of `picture`: the size it is shown at
    // (fit_size) times the scale, but never larger than the picture itself.
    Size size_for(Size picture) const;
};

// The picture reduced by area averages to the size `fit` gives it.
Picture display_copy(const Picture& picture, const DisplayFit& fit);

// Makes the display copy of a picture from its rows while the picture is
// made, each band of display rows from its rows just written, and the copy the
// same bytes as display_copy's. A picture of the copy's size is its own copy.
class DisplayCopier final : public RowSink {
  public:
    // `ready_next`: the picture is about to be shown, and its first edit
    // will write a picture of its size; memory for that is made ready
    // meanwhile on a thread of its own (keep_buffer_ready).
    explicit DisplayCopier(const DisplayFit& fit, bool ready_next = false)
        : fit_(fit), ready_next_(ready_next) {}

    std::span<const int> band_edges(Size size) override;
    void take_bands(const std::uint8_t* pixels, int first, int end) override;
    void finish(const Picture& made) override;

    // The copy, once the picture is finished.
    const std::optional<Picture>& copy() const { return copy_; }

  private:
    DisplayFit fit_;
    bool ready_next_;
    std::optional<AreaReduction> plan_;
    std::optional<PixelBuffer> reduced_;
    std::optional<Picture> copy_;
    std::jthread ready_;
};

// Display copies made on another thread, ahead of the commands that show
// their pictures (the history makes the pictures of the next Undo and Redo
// while the editor waits, and their copies with them). Each is kept for as
// long as its picture lives elsewhere, until the Display takes it.
class CopiesMadeAhead {
  public:
    // Makes and keeps the copy of `picture` at the canvas's fit of now,
    // unless asked to stop first.
    void make_copy(const Picture& picture, const std::stop_token& stop = {});
    // The copy of `picture` made at `scale`, taken out, or none.
    std::optional<Picture> take(const Picture& picture, double scale);
    void set_fit(const DisplayFit& fit);

  private:
    struct Made {
        std::weak_ptr<const std::uint8_t[]> pixels;
        Size size;
        double scale = 1.0;
        Picture copy;
    };
    std::mutex lock_;
    DisplayFit fit_;
    std::vector<Made> made_;
};

// What the canvas shows of the working picture: its display copy, reduced to
// fit at the screen's device pixels, kept until the working picture or the
// screen changes. One per canvas; the commands reach it through
// Callbacks::display, hand it the copies they make along with a new picture,
// and the canvas draws from it.
//
// The copies of pictures shown before are kept too, for as long as those
// pictures live elsewhere (in the history, say), so that Undo, Redo and "戻る"
// back to a picture the history holds show it without reducing it again. Each
// costs a canvas's worth of pixels beside a picture of its own.
class Display {
  public:
    double scale() const { return scale_; }
    // What the canvas asks for: pictures reduced to fit at this scale.
    DisplayFit fit() const { return {MAX_DISPLAY_SIZE, scale_}; }
    // The canvas is on a screen of `scale` device pixels per canvas pixel.
    // True when that changed the scale; the copies held are then let go.
    bool set_scale(double scale);

    // The copy held for `picture`, or none.
    const Picture* copy_of(const Picture& picture) const;
    // The copy of `picture`, which becomes the one shown: one held, or one
    // made now and held.
    const Picture& copy_for(const Picture& picture);
    // Holds `copy`, made for this scale along with `picture`, as its copy,
    // the one shown.
    void keep(const Picture& picture, const Picture& copy);
    // The picture whose copy is shown, or none.
    const Picture* source() const { return source_ ? &*source_ : nullptr; }
    // Where copies made ahead on other threads wait to be shown.
    const std::shared_ptr<CopiesMadeAhead>& made_ahead() const { return made_ahead_; }

  private:
    // A copy of a picture shown before, which it does not keep alive.
    struct Earlier {
        std::weak_ptr<const std::uint8_t[]> pixels;
        Size size;
        Picture copy;
    };
    const Earlier* earlier_copy_of(const Picture& picture) const;

    double scale_ = 1.0;
    std::optional<Picture> source_;
    std::optional<Picture> copy_;
    std::vector<Earlier> earlier_;
    std::shared_ptr<CopiesMadeAhead> made_ahead_ = std::make_shared<CopiesMadeAhead>();
};

// A new picture from `make(RowSink*)`, which hands its rows to the sink it is
// given: where the canvas shows pictures, their display copy is made from
// them on the way and held as the new picture's copy.
template <class Make>
Picture made_for_display(const Callbacks& ui, Make&& make, bool ready_next = false) {
    if (!ui.display) return make(nullptr);
    DisplayCopier copier(ui.display->fit(), ready_next);
    Picture made = make(&copier);
    ui.display->keep(made, *copier.copy());
    return made;
}

// Redraws the canvas from the state. The display copy is remade only when the
// working picture or the screen's scale changed since it was last made.
void update_canvas(EditorState& s, const Callbacks& ui);

// The canvas is shown on a screen of `display_scale` device pixels per canvas
// pixel (from start-up, and whenever the window moves to another screen).
// Redraws at once when that changes the display copy.
void set_display_scale(EditorState& s, const Callbacks& ui, double display_scale);

}  // namespace ostrelu
