/*
 * Resizes pictures with a Lanczos kernel and turns them by whole degrees, producing the full
 * result or a window of it. Resizing works out the weights of both axes, filters along x into
 * premultiplied floats, then along y back into bytes, reading just the source rows and columns the
 * weights reach. Turning works backwards: each output pixel copies the source pixel under its
 * centre, unfiltered. To turn from a part of the source, the area needed is asked for first; both
 * steps take the full source size, so their geometry agrees.
 */
#include "picture/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "picture/parallel.h"

namespace ostrelu {

namespace {

// The limit at 0 is returned directly, as the formula would divide 0 by 0 there. Between 1 and 2
// the kernel is negative (about -0.135 at 1.5), so filtered values can overshoot the range of a
// byte.
double lanczos3(double x) {
    if (x == 0) return 1;
    if (x <= -3 || x >= 3) return 0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// For each output position along one axis: the first source index it reads
// and the normalised weights of the source pixels from there on.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // `stride` per output position
    int stride = 0;

    const float* weights_of(int i) const {
        return &weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride)];
    }
    int first_of(int i) const { return first[static_cast<std::size_t>(i)]; }
    int count_of(int i) const { return count[static_cast<std::size_t>(i)]; }
    // Both ends rely on at least one output position and on spans that move only forwards along
    // the axis: the first output then reads the lowest index and the last one the highest.
    int reads_from() const { return first.front(); }
    int reads_to() const { return first.back() + count.back(); }
};

// Taps for the outputs [from, from + n) of an in_size -> out_size resampling.
Taps make_taps(int in_size, int out_size, int from, int n) {
    // Reducing 100 to 50 gives scale 2, support 6 and a stride of 13. Output 10 has its centre at
    // 21 and reads source pixels 15 to 26, whose centres lie within 6 of it; output 0 has its
    // centre at 1 and reads 0 to 6, cut off at the edge. When enlarging, stretch stays 1 and the
    // stride is 7.
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(1.0, scale);  // widens the kernel when reducing
    const double support = 3 * stretch;
    Taps t;
    t.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<std::size_t>(n));
    t.count.resize(static_cast<std::size_t>(n));
    t.weights.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(t.stride), 0.0f);
    std::vector<double> w(static_cast<std::size_t>(t.stride));
    for (int i = 0; i < n; ++i) {
        // Counted from the start of the whole axis, not of the part, so an output position has the
        // same weights whichever part is asked for.
        const double centre = (from + i + 0.5) * scale;
        const int lo =
            std::clamp(static_cast<int>(std::floor(centre - support + 0.5)), 0, in_size - 1);
        const int hi = std::min(in_size, static_cast<int>(std::floor(centre + support + 0.5)));
        double sum = 0;
        int count = 0;
        for (int x = lo; x < hi && count < t.stride; ++x, ++count) {
            w[static_cast<std::size_t>(count)] = lanczos3((x + 0.5 - centre) / stretch);
            sum += w[static_cast<std::size_t>(count)];
        }
        if (count == 0 || sum == 0) {  // nothing under the kernel: take the nearest pixel
            count = 1;
            w[0] = sum = 1;
        }
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = count;
        float* out = &t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.stride)];
        // Dividing by the sum makes the weights add up to 1, also where the edge cuts the kernel
        // short, so flat colour keeps its brightness up to the border.
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float>(w[static_cast<std::size_t>(k)] / sum);
    }
    return t;
}

// Premultiplied float RGBA, one row after another.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    float* row(int y) {
        return values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    }
    const float* row(int y) const {
        return values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    }
};

// The values start at zero; the row pass overwrites them.
FloatImage make_float_image(int width, int height) {
    return {
        width, height,
        std::vector<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
}

// Source rows [first_row, first_row + rows) resampled along x by `tx`, with
// colours weighted by alpha as a fraction.
FloatImage resample_rows(const Picture& source, const Taps& tx, int first_row, int rows) {
    const int from = tx.reads_from(), to = tx.reads_to();
    const int outputs = static_cast<int>(tx.first.size());
    FloatImage out = make_float_image(outputs, rows);
    parallel_rows(rows, [&](int first, int end) {
        // Holds one source row, premultiplied, cut to the columns some output reads. Each band has
        // its own, so bands running at the same time share no scratch memory.
        std::vector<float> line(static_cast<std::size_t>(to - from) * 4);
        for (int r = first; r < end; ++r) {
            const std::uint8_t* s = source.row(first_row + r) + static_cast<std::size_t>(from) * 4;
            for (std::size_t i = 0; i < line.size(); i += 4) {
                // Colour is scaled by alpha but alpha itself stays in 0 to 255: red 200 at alpha
                // 51 is stored as 40 and 51. Transparent pixels thus add no colour to their
                // neighbours.
                const float a = s[i + 3] / 255.0f;
                line[i] = s[i] * a;
                line[i + 1] = s[i + 1] * a;
                line[i + 2] = s[i + 2] * a;
                line[i + 3] = s[i + 3];
            }
            float* d = out.row(r);
            for (int x = 0; x < outputs; ++x, d += 4) {
                const float* w = tx.weights_of(x);
                // `line` begins at source column `from`, hence the subtraction: with `from` 10, an
                // output whose first tap is 12 starts at the third pixel of the line.
                const float* p = line.data() + static_cast<std::size_t>(tx.first_of(x) - from) * 4;
                float acc[4] = {0, 0, 0, 0};
                for (int k = 0; k < tx.count_of(x); ++k, p += 4)
                    for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
                std::copy(acc, acc + 4, d);
            }
        }
    });
    return out;
}

// Clamps before rounding, since the kernel's negative weights can push a value below 0 or above
// 255, which the cast to a byte would wrap.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// Resamples `rows` (which start at source row `first_row`) along y by `ty`,
// and turns the premultiplied result back into straight 8-bit RGBA.
Picture resample_columns(const FloatImage& rows, int first_row, const Taps& ty) {
    const int outputs = static_cast<int>(ty.first.size());
    PixelBuffer buf(rows.width, outputs);
    const std::size_t values = static_cast<std::size_t>(rows.width) * 4;
    parallel_rows(outputs, [&](int first, int end) {
        // Adds up a whole output row at once, one weighted source row after another, so memory is
        // read along rows instead of jumping down columns.
        std::vector<float> acc(values);
        for (int y = first; y < end; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = ty.weights_of(y);
            for (int k = 0; k < ty.count_of(y); ++k) {
                // `rows` holds only the source rows from first_row on, so a tap's source index is
                // shifted by it; `ty` must be the taps that first_row was taken from.
                const float* s = rows.row(ty.first_of(y) - first_row + k);
                for (std::size_t i = 0; i < values; ++i) acc[i] += w[k] * s[i];
            }
            std::uint8_t* d = buf.row(y);
            for (std::size_t i = 0; i < values; i += 4, d += 4) {
                const std::uint8_t a = to_byte(acc[i + 3]);
                // Below half a step, alpha rounds to 0 and the colour is dropped too, so the
                // division below does not blow up the noise of nearly empty pixels.
                if (a == 0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                // Colours were weighted by alpha as a fraction; dividing by the
                // unrounded alpha brings them back as they went in.
                const float back = 255.0f / std::max(acc[i + 3], 1e-3f);
                // With 40 and an alpha of 51 accumulated, back is 5 and the red returns to 200.
                d[0] = to_byte(acc[i] * back);
                d[1] = to_byte(acc[i + 1] * back);
                d[2] = to_byte(acc[i + 2] * back);
                d[3] = a;
            }
        }
    });
    return std::move(buf).freeze();
}

// `part` must lie within the source, as the rows are copied unchecked. Asking for the whole
// picture shares its pixels instead of copying them.
Picture cropped(const Picture& source, Area part) {
    if (part == Area{0, 0, source.width, source.height}) return source;
    PixelBuffer buf(part.width, part.height);
    for (int y = 0; y < part.height; ++y)
        std::copy_n(source.row(part.y + y) + static_cast<std::size_t>(part.x) * 4, buf.stride(),
                    buf.row(y));
    return std::move(buf).freeze();
}

// cos and sin of a whole number of degrees, exact at the quarter turns.
std::pair<double, double> turn_of(int degrees) {
    // The double remainder brings negative angles into 0 to 359, since % keeps the sign in C++:
    // -90 becomes 270.
    switch (((degrees % 360) + 360) % 360) {
        case 0:
            return {1, 0};
        case 90:
            return {0, 1};
        case 180:
            return {-1, 0};
        case 270:
            return {0, -1};
        default: {
            const double r = degrees * std::numbers::pi / 180;
            return {std::cos(r), std::sin(r)};
        }
    }
}

// The geometry of one turn, fixed by the full source size and the angle. A 4 x 3 source turned by
// 90 gets a 3 x 4 frame, and source_of(0, 0) gives (3, 0): the top right corner lands at the top
// left.
struct Turn {
    double c = 1, s = 0;
    double width = 0, height = 0;
    int out_width = 0, out_height = 0;

    Turn(int w, int h, int degrees) : width(w), height(h) {
        std::tie(c, s) = turn_of(degrees);
        // The bounding box of the turned corners, a hair of slack keeping
        // rounding noise from adding a row.
        const double frame_w = std::abs(c) * width + std::abs(s) * height;
        const double frame_h = std::abs(s) * width + std::abs(c) * height;
        out_width = std::max(1, static_cast<int>(std::ceil(frame_w - 1e-9)));
        out_height = std::max(1, static_cast<int>(std::ceil(frame_h - 1e-9)));
    }

    // The source pixel under the centre of pixel (ox, oy) of the turned frame
    // (y down, so counter-clockwise on screen), which may lie outside the source.
    std::pair<double, double> source_of(int ox, int oy) const {
        // Both centres serve as origins: the offset from the frame's centre is rotated, then added
        // to the source's centre. The floor turns a position into a pixel index, and -0.2 into -1,
        // so it counts as outside.
        const double rx = ox + 0.5 - out_width / 2.0;
        const double ry = oy + 0.5 - out_height / 2.0;
        return {std::floor(rx * c - ry * s + width / 2), std::floor(rx * s + ry * c + height / 2)};
    }
};

}  // namespace

Picture resize_lanczos3(const Picture& source, int width, int height, Area part) {
    // Clipping comes first, so the taps are made only for positions inside the result; a width or
    // height below 1 also ends up empty and throws.
    part = intersection(part, {0, 0, width, height});
    if (part.empty()) throw std::invalid_argument("resize: nothing of the result asked for");
    // At an unchanged size nothing is filtered, so the pixels come through exactly.
    if (width == source.width && height == source.height) return cropped(source, part);
    const Taps tx = make_taps(source.width, width, part.x, part.width);
    const Taps ty = make_taps(source.height, height, part.y, part.height);
    const int first_row = ty.reads_from();
    // The y taps are made before any filtering because they decide which source rows the x pass
    // has to process.
    const FloatImage rows = resample_rows(source, tx, first_row, ty.reads_to() - first_row);
    return resample_columns(rows, first_row, ty);
}

Picture resize_lanczos3(const Picture& source, int width, int height) {
    return resize_lanczos3(source, width, height, {0, 0, width, height});
}

Area turned_frame(int width, int height, int degrees) {
    const Turn t(width, height, degrees);
    return {0, 0, t.out_width, t.out_height};
}

// Returns an empty area when the window's bounds miss the source altogether; otherwise the source
// pixels that turning this window needs, with a margin, clipped to the source.
Area turn_source_area(int width, int height, int degrees, Area window) {
    const Turn t(width, height, degrees);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // The mapping is affine: its extremes over the window lie at the corners.
    for (int ox : {window.x, window.x + window.width - 1})
        for (int oy : {window.y, window.y + window.height - 1}) {
            const auto [sx, sy] = t.source_of(ox, oy);
            x0 = std::min(x0, sx), x1 = std::max(x1, sx);
            y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
    const Area whole{0, 0, width, height};
    if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return {};
    const auto clamp_to = [](double v, int lo, int hi) {
        // Clamped while still a double, so the cast gets a value that fits an int.
        return static_cast<int>(std::clamp(v, double(lo), double(hi)));
    };
    // One pixel of margin on each side absorbs rounding. x1 is the last pixel read, so the
    // exclusive end takes one more: pixels 10 to 19 give left 9 and right 21.
    const int left = clamp_to(x0 - 1, 0, width), top = clamp_to(y0 - 1, 0, height);
    const int right = clamp_to(x1 + 2, 0, width), bottom = clamp_to(y1 + 2, 0, height);
    return intersection(whole, {left, top, right - left, bottom - top});
}

// `part` is the piece of the source whose top left pixel lies at (part_at_x, part_at_y), while
// width and height are those of the full source. `window` is in coordinates of the turned frame
// and sets the size of the result.
Picture turn_nearest(const Picture& part, int part_at_x, int part_at_y, int width, int height,
                     int degrees, Area window) {
    const Turn t(width, height, degrees);
    PixelBuffer buf(window.width, window.height);
    parallel_rows(window.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint8_t* d = buf.row(y);
            for (int x = 0; x < window.width; ++x, d += 4) {
                const auto [sx, sy] = t.source_of(window.x + x, window.y + y);
                const double px = sx - part_at_x, py = sy - part_at_y;
                // Tests the full source and the part: a pixel outside either comes out
                // transparent, so a part that is too small leaves holes. The tests also come
                // before the casts to an index, which need values that are not negative.
                if (sx >= 0 && sy >= 0 && sx < width && sy < height && px >= 0 && py >= 0 &&
                    px < part.width && py < part.height) {
                    const std::uint8_t* p =
                        part.row(static_cast<int>(py)) + static_cast<std::size_t>(px) * 4;
                    std::copy(p, p + 4, d);
                } else {
                    d[0] = d[1] = d[2] = d[3] = 0;
                }
            }
        }
    });
    return std::move(buf).freeze();
}

Picture turn_nearest(const Picture& source, int degrees) {
    // The cosine is exactly 1 only for multiples of 360, where the picture is returned sharing its
    // pixels.
    if (turn_of(degrees).first == 1) return source;
    return turn_nearest(source, 0, 0, source.width, source.height, degrees,
                        turned_frame(source.width, source.height, degrees));
}

}  // namespace ostrelu
