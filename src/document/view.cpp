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

Picture make_display_copy(const Picture& picture) {
    const Size target = fit_size({picture.width, picture.height});
    return reduce_area(picture,
                       plan_area_reduction(picture.width, picture.height, target.width, target.height));
}

void update_canvas(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const bool same_source = s.display_copy && s.display_copy_source &&
                             s.display_copy_source->pixels == s.working_picture->pixels &&
                             s.display_copy_source->width == s.working_picture->width &&
                             s.display_copy_source->height == s.working_picture->height;
    if (!same_source) {
        s.display_copy = make_display_copy(*s.working_picture);
        s.display_copy_source = s.working_picture;
    }
    if (ui.draw) ui.draw(s);
}

}  // namespace ostrelu
