#include "document/view.h"

#include <algorithm>
#include <cmath>

#include "picture/vips_bridge.h"

namespace ostrelu {

Size fit_size(Size picture, Size box) {
    if (picture.width <= box.width && picture.height <= box.height) return picture;
    const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                  static_cast<double>(box.height) / picture.height);
    const auto side = [scale](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };
    return {std::min(box.width, side(picture.width)), std::min(box.height, side(picture.height))};
}

Picture make_display_copy(const Picture& picture) {
    const Size target = fit_size({picture.width, picture.height});
    if (target == Size{picture.width, picture.height}) return picture;
    // Lanczos 3 reduction to the exact target size; the gap-free form is both
    // exact and fast on large photos.
    vips::VImage reduced = to_vips(picture).resize(
        static_cast<double>(target.width) / picture.width,
        vips::VImage::option()
            ->set("vscale", static_cast<double>(target.height) / picture.height)
            ->set("kernel", VIPS_KERNEL_LANCZOS3)
            ->set("gap", 0.0));
    if (reduced.width() != target.width || reduced.height() != target.height)
        reduced = reduced.crop(0, 0, std::min(reduced.width(), target.width),
                               std::min(reduced.height(), target.height))
                      .embed(0, 0, target.width, target.height,
                             vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return from_vips(reduced);
}

void update_canvas(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    const bool same_source = s.tk_img && s.tk_img_source &&
                             s.tk_img_source->pixels == s.img_display->pixels &&
                             s.tk_img_source->width == s.img_display->width &&
                             s.tk_img_source->height == s.img_display->height;
    if (!same_source) {
        s.tk_img = make_display_copy(*s.img_display);
        s.tk_img_source = s.img_display;
    }
    if (ui.draw) ui.draw(s);
}

}  // namespace ostrelu
