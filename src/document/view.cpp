/*
 * Reduces pictures to display size and keeps the copies, so that showing a picture again needs no
 * new reduction. `update_canvas` asks `Display` for the working picture's copy, which is the
 * current one, an earlier one, one made ahead on another thread, or a fresh one from
 * `DisplayCopier`. Earlier and made-ahead copies refer to their pictures weakly, so keeping a copy
 * does not keep the full-size pixels alive. A change of scale discards them all.
 */
#include "document/view.h"

#include <algorithm>
#include <cmath>

namespace ostrelu {

Size fit_size(Size picture) {
    return fit_size(picture, MAX_DISPLAY_SIZE);
}

Size DisplayFit::size_for(Size picture) const {
    const Size shown = fit_size(picture, box);
    if (!(scale > 0) || scale == 1.0) return shown;
    const auto side = [this](int n) {
        // At scale 1.5, a fit of 800 by 600 gives a box of 1200 by 900 for the second fit. The
        // clamp keeps each side at least 1 and the cast within an int.
        const double scaled = std::round(n * scale);
        return static_cast<int>(std::clamp(scaled, 1.0, 1e6));
    };
    return fit_size(picture, {side(shown.width), side(shown.height)});
}

Picture display_copy(const Picture& picture, const DisplayFit& fit) {
    DisplayCopier copier(fit);
    hand_over(picture, copier);
    return *copier.copy();
}

std::span<const int> DisplayCopier::band_edges(Size size) {
    if (ready_next_ && !ready_.joinable())
        ready_ = std::jthread([size](std::stop_token stop) {
            try {
                keep_buffer_ready(size.width, size.height, stop);
            } catch (...) {
                // Only a head start: the edit maps its memory itself.
            }
        });
    // Cleared before the early return below, since `finish` takes an empty `plan_` to mean that
    // the picture serves as its own copy.
    plan_.reset();
    reduced_.reset();
    copy_.reset();
    const Size target = fit_.size_for(size);
    if (target == size) return {};
    plan_ = plan_area_reduction(size.width, size.height, target.width, target.height);
    reduced_.emplace(target.width, target.height);
    return plan_->ys;
}

void DisplayCopier::take_bands(const std::uint8_t* pixels, int first, int end) {
    reduce_area_rows(*plan_, pixels, first, end, reduced_->data());
}

void DisplayCopier::finish(const Picture& made) {
    copy_ = plan_ ? std::move(*reduced_).freeze() : made;
    reduced_.reset();
    if (ready_.joinable()) ready_.join();
}

void CopiesMadeAhead::make_copy(const Picture& picture, const std::stop_token& stop) {
    if (stop.stop_requested()) return;
    DisplayFit fit;
    {
        // Held only to read the fit, so `take` and `set_fit` need not wait for the reduction.
        const std::lock_guard<std::mutex> hold(lock_);
        fit = fit_;
    }
    Picture copy = display_copy(picture, fit);
    // A picture that is its own copy needs none kept, and would be kept alive.
    if (copy.pixels == picture.pixels) return;
    const std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(made_, [](const Made& m) { return m.pixels.expired(); });
    // Stored with the scale it was made at: if `set_fit` changed the scale during the reduction,
    // `take` passes this copy over.
    made_.push_back({picture.pixels, {picture.width, picture.height}, fit.scale, std::move(copy)});
}

std::optional<Picture> CopiesMadeAhead::take(const Picture& picture, double scale) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto m = made_.begin(); m != made_.end(); ++m) {
        if (m->size != Size{picture.width, picture.height} || m->scale != scale ||
            m->pixels.lock() != picture.pixels)
            continue;
        Picture copy = std::move(m->copy);
        made_.erase(m);
        return copy;
    }
    return std::nullopt;
}

void CopiesMadeAhead::set_fit(const DisplayFit& fit) {
    const std::lock_guard<std::mutex> hold(lock_);
    fit_ = fit;
    made_.clear();
}

bool Display::set_scale(double scale) {
    if (!(scale > 0) || scale == scale_) return false;
    scale_ = scale;
    made_ahead_->set_fit(fit());
    source_.reset();
    copy_.reset();
    earlier_.clear();
    return true;
}

namespace {

// The pixels are shared and never changed, so while they live their address
// names one picture alone.
bool same_picture(const Picture& a, const Picture& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height;
}

}  // namespace

const Display::Earlier* Display::earlier_copy_of(const Picture& picture) const {
    for (const Earlier& e : earlier_)
        if (e.size == Size{picture.width, picture.height} && e.pixels.lock() == picture.pixels)
            return &e;
    return nullptr;
}

const Picture* Display::copy_of(const Picture& picture) const {
    if (!picture.pixels) return nullptr;
    if (source_ && copy_ && same_picture(*source_, picture)) return &*copy_;
    const Earlier* earlier = earlier_copy_of(picture);
    return earlier ? &earlier->copy : nullptr;
}

const Picture& Display::copy_for(const Picture& picture) {
    if (source_ && copy_ && same_picture(*source_, picture)) return *copy_;
    if (const Earlier* earlier = earlier_copy_of(picture)) {
        // Copied out first, because `keep` erases this entry from `earlier_` and may move the
        // others, which would leave `earlier` dangling.
        const Picture copy = earlier->copy;
        keep(picture, copy);
    } else if (std::optional<Picture> ahead = made_ahead_->take(picture, scale_)) {
        keep(picture, *ahead);
    } else {
        keep(picture, display_copy(picture, fit()));
    }
    return *copy_;
}

// Going from picture A to B moves A's copy into `earlier_`; going back to A finds it there, files
// B's copy and removes A's entry, so the current picture is not listed twice.
void Display::keep(const Picture& picture, const Picture& copy) {
    // A picture that is its own copy costs nothing to show again, and a copy
    // kept of it would keep it alive.
    if (source_ && copy_ && !same_picture(*source_, picture) && copy_->pixels != source_->pixels)
        earlier_.push_back({source_->pixels, {source_->width, source_->height}, *copy_});
    // Those of pictures no longer alive go, and the new one is no earlier one.
    std::erase_if(earlier_, [&picture](const Earlier& e) {
        const std::shared_ptr<const std::uint8_t[]> alive = e.pixels.lock();
        return !alive || alive == picture.pixels;
    });
    // Replaced last, as the steps above still read the outgoing picture and its copy.
    source_ = picture;
    copy_ = copy;
}

void update_canvas(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    if (ui.display) ui.display->copy_for(*s.working_picture);
    if (ui.draw) ui.draw(s);
}

void set_display_scale(EditorState& s, const Callbacks& ui, double display_scale) {
    if (!ui.display || !ui.display->set_scale(display_scale)) return;
    update_canvas(s, ui);
}

}  // namespace ostrelu
