#include "document/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/parallel.h"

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

namespace {

// Where each output pixel's span of source pixels starts, for n source pixels
// shared among m output pixels; entry m is n.
std::vector<int> span_starts(int n, int m) {
    std::vector<int> starts(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) starts[i] = static_cast<int>(static_cast<std::int64_t>(i) * n / m);
    return starts;
}

// The alpha-weighted average of the block [x0, x1) x [y0, y1) of the picture.
void weighted_average(const Picture& picture, int x0, int x1, int y0, int y1, std::uint8_t* d) {
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = picture.row(y) + std::size_t(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
            for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t{p[k]} * p[3];
            sum[3] += p[3];
        }
    }
    const std::uint64_t count =
        static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
    const std::uint64_t alpha = sum[3];
    for (int k = 0; k < 3; ++k)
        d[k] = alpha ? static_cast<std::uint8_t>((sum[k] + alpha / 2) / alpha) : 0;
    d[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
}

}  // namespace

Picture make_display_copy(const Picture& picture) {
    const Size target = fit_size({picture.width, picture.height});
    if (target == Size{picture.width, picture.height}) return picture;

    // Each shown pixel is the average of the source pixels it covers. Where some
    // of them are not opaque, the average is weighted by alpha so that the colour
    // under transparent pixels does not bleed in. Columns are summed first, in a
    // plain loop over bytes that the compiler vectorises: this runs after every
    // edit of a photo, so it must cost little more than reading it once.
    const std::vector<int> xs = span_starts(picture.width, target.width);
    const std::vector<int> ys = span_starts(picture.height, target.height);
    PixelBuffer out(target.width, target.height);
    parallel_rows(
        target.height,
        [&](int first, int end) {
            std::vector<std::uint32_t> columns(picture.stride());
            for (int oy = first; oy < end; ++oy) {
                std::fill(columns.begin(), columns.end(), 0);
                for (int y = ys[oy]; y < ys[oy + 1]; ++y) {
                    const std::uint8_t* p = picture.row(y);
                    std::uint32_t* c = columns.data();
                    for (std::size_t i = 0; i < columns.size(); ++i) c[i] += p[i];
                }
                const int rows = ys[oy + 1] - ys[oy];
                std::uint8_t* d = out.row(oy);
                for (int ox = 0; ox < target.width; ++ox, d += 4) {
                    std::uint64_t sum[4] = {0, 0, 0, 0};
                    for (int x = xs[ox]; x < xs[ox + 1]; ++x)
                        for (int k = 0; k < 4; ++k) sum[k] += columns[std::size_t(x) * 4 + k];
                    const std::uint64_t count = static_cast<std::uint64_t>(rows) *
                                                static_cast<std::uint64_t>(xs[ox + 1] - xs[ox]);
                    if (sum[3] == count * 255) {
                        for (int k = 0; k < 3; ++k)
                            d[k] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
                        d[3] = 255;
                    } else {
                        weighted_average(picture, xs[ox], xs[ox + 1], ys[oy], ys[oy + 1], d);
                    }
                }
            }
        },
        8);
    return std::move(out).freeze();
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
