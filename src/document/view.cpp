#include "document/view.h"

namespace ostrelu {

Size fit_size(Size picture) {
    return fit_size(picture, MAX_DISPLAY_SIZE);
}

Size display_size(Size picture, double display_scale) {
    return DisplayFit{MAX_DISPLAY_SIZE, display_scale}.size_for(picture);
}

Picture make_display_copy(const Picture& picture, double display_scale) {
    return display_copy(picture, {MAX_DISPLAY_SIZE, display_scale});
}

bool Display::set_scale(double scale) {
    if (!(scale > 0) || scale == scale_) return false;
    scale_ = scale;
    source_.reset();
    copy_.reset();
    painted.reset();
    return true;
}

const Picture* Display::copy_of(const Picture& picture) const {
    if (!source_ || !copy_) return nullptr;
    // The pixels are shared, never changed, and held here, so their address
    // names this picture alone.
    const bool same = source_->pixels == picture.pixels && source_->width == picture.width &&
                      source_->height == picture.height;
    return same ? &*copy_ : nullptr;
}

const Picture& Display::copy_for(const Picture& picture) {
    if (const Picture* held = copy_of(picture)) return *held;
    keep(picture, display_copy(picture, fit()));
    return *copy_;
}

void Display::keep(const Picture& picture, const Picture& copy) {
    source_ = picture;
    copy_ = copy;
    painted.reset();
}

std::optional<DisplayFit> display_fit(const Callbacks& ui) {
    if (!ui.display) return std::nullopt;
    return ui.display->fit();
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
