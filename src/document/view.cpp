#include "document/view.h"

#include <algorithm>
#include <cmath>

#include "picture/reduce_rows.h"

namespace ostrelu {

Size fit_size(Size picture, Size box) {
    if (picture.width <= box.width && picture.height <= box.height) return picture;
    const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                  static_cast<double>(box.height) / picture.height);
    const auto side = [scale](int n) {
        return std::max(1, static_cast<int>(std::lround(n * scale)));
    };
    return {std::min(box.width, side(picture.width)), std::min(box.height, side(picture.height))};
}

Size display_box(Size picture, double display_scale) {
    const Size shown = fit_size(picture);
    if (!(display_scale > 0) || display_scale == 1.0) return shown;
    const auto side = [display_scale](int n) {
        const double scaled = std::round(n * display_scale);
        return static_cast<int>(std::clamp(scaled, 1.0, 1e6));
    };
    return {side(shown.width), side(shown.height)};
}

Size display_size(Size picture, double display_scale) {
    return fit_size(picture, display_box(picture, display_scale));
}

Picture make_display_copy(const Picture& picture, double display_scale) {
    const Size target = display_size({picture.width, picture.height}, display_scale);
    return reduce_area(
        picture, plan_area_reduction(picture.width, picture.height, target.width, target.height));
}

const Picture* current_display_copy(const EditorState& s) {
    if (!s.working_picture || !s.display_copy || !s.display_copy_source) return nullptr;
    const Picture& working = *s.working_picture;
    const Picture& source = *s.display_copy_source;
    const bool same_source = source.pixels == working.pixels && source.width == working.width &&
                             source.height == working.height;
    // A copy made for another screen's scale has another size.
    const bool same_scale = Size{s.display_copy->width, s.display_copy->height} ==
                            display_size({working.width, working.height}, s.display_scale);
    return same_source && same_scale ? &*s.display_copy : nullptr;
}

void update_canvas(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    if (!current_display_copy(s)) {
        s.display_copy = make_display_copy(*s.working_picture, s.display_scale);
        s.display_copy_source = s.working_picture;
    }
    if (ui.draw) ui.draw(s);
}

void set_display_scale(EditorState& s, const Callbacks& ui, double display_scale) {
    if (!(display_scale > 0) || display_scale == s.display_scale) return;
    s.display_scale = display_scale;
    update_canvas(s, ui);
}

}  // namespace ostrelu
