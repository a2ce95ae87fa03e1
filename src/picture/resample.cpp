#include "picture/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "picture/parallel.h"

namespace ostrelu {

namespace {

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
};

Taps make_taps(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(1.0, scale);  // widens the kernel when reducing
    const double support = 3 * stretch;
    Taps t;
    t.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<std::size_t>(out_size));
    t.count.resize(static_cast<std::size_t>(out_size));
    t.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(t.stride), 0.0f);
    std::vector<double> w(static_cast<std::size_t>(t.stride));
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        const int hi = std::min(in_size, static_cast<int>(std::floor(centre + support + 0.5)));
        double sum = 0;
        int n = 0;
        for (int x = lo; x < hi && n < t.stride; ++x, ++n) {
            w[static_cast<std::size_t>(n)] = lanczos3((x + 0.5 - centre) / stretch);
            sum += w[static_cast<std::size_t>(n)];
        }
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = n;
        float* out = &t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.stride)];
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<float>(sum != 0 ? w[static_cast<std::size_t>(k)] / sum : 0);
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
};

FloatImage premultiplied(const Picture& p) {
    FloatImage f{p.width, p.height, std::vector<float>(p.byte_size())};
    parallel_rows(p.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = p.row(y);
            float* d = f.row(y);
            for (int x = 0; x < p.width; ++x, s += 4, d += 4) {
                const float a = s[3] / 255.0f;
                d[0] = s[0] * a;
                d[1] = s[1] * a;
                d[2] = s[2] * a;
                d[3] = s[3];
            }
        }
    });
    return f;
}

FloatImage resample_rows(FloatImage& in, int width) {
    if (width == in.width) return std::move(in);
    const Taps t = make_taps(in.width, width);
    FloatImage out{width, in.height,
                   std::vector<float>(static_cast<std::size_t>(width) * in.height * 4)};
    parallel_rows(in.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* s = in.row(y);
            float* d = out.row(y);
            for (int x = 0; x < width; ++x, d += 4) {
                const float* w =
                    &t.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(t.stride)];
                const float* p =
                    s + static_cast<std::size_t>(t.first[static_cast<std::size_t>(x)]) * 4;
                float acc[4] = {0, 0, 0, 0};
                for (int k = 0; k < t.count[static_cast<std::size_t>(x)]; ++k, p += 4)
                    for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
                std::copy(acc, acc + 4, d);
            }
        }
    });
    return out;
}

FloatImage resample_columns(FloatImage& in, int height) {
    if (height == in.height) return std::move(in);
    const Taps t = make_taps(in.height, height);
    FloatImage out{in.width, height,
                   std::vector<float>(static_cast<std::size_t>(in.width) * height * 4)};
    const std::size_t row_values = static_cast<std::size_t>(in.width) * 4;
    parallel_rows(height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* d = out.row(y);
            const float* w =
                &t.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(t.stride)];
            for (int k = 0; k < t.count[static_cast<std::size_t>(y)]; ++k) {
                const float* s = in.row(t.first[static_cast<std::size_t>(y)] + k);
                for (std::size_t i = 0; i < row_values; ++i) d[i] += w[k] * s[i];
            }
        }
    });
    return out;
}

std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

Picture unpremultiplied(FloatImage& f) {
    PixelBuffer buf(f.width, f.height);
    parallel_rows(f.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* s = f.row(y);
            std::uint8_t* d = buf.row(y);
            for (int x = 0; x < f.width; ++x, s += 4, d += 4) {
                const std::uint8_t a = to_byte(s[3]);
                if (a == 0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                // Colours were weighted by alpha as a fraction; dividing by the unrounded
                // alpha brings them back as they went in.
                const float back = 255.0f / std::max(s[3], 1e-3f);
                d[0] = to_byte(s[0] * back);
                d[1] = to_byte(s[1] * back);
                d[2] = to_byte(s[2] * back);
                d[3] = a;
            }
        }
    });
    return std::move(buf).freeze();
}

// cos and sin of a whole number of degrees, exact at the quarter turns.
std::pair<double, double> turn_of(int degrees) {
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

}  // namespace

Picture resize_lanczos3(const Picture& source, int width, int height) {
    if (width == source.width && height == source.height) return source;
    FloatImage f = premultiplied(source);
    // The pass that shrinks more goes first: less to carry into the second.
    const bool rows_first =
        static_cast<double>(width) / source.width <= static_cast<double>(height) / source.height;
    FloatImage g = rows_first ? resample_rows(f, width) : resample_columns(f, height);
    FloatImage h = rows_first ? resample_columns(g, height) : resample_rows(g, width);
    return unpremultiplied(h);
}

Picture turn_nearest(const Picture& source, int degrees) {
    const auto [c, s] = turn_of(degrees);
    if (c == 1) return source;
    const double w = source.width, h = source.height;
    // The turned frame: the bounding box of the turned corners, a hair of slack
    // keeping rounding noise from adding a row.
    const double half_w = (std::abs(c) * w + std::abs(s) * h) / 2;
    const double half_h = (std::abs(s) * w + std::abs(c) * h) / 2;
    const int out_w = std::max(1, static_cast<int>(std::ceil(2 * half_w - 1e-9)));
    const int out_h = std::max(1, static_cast<int>(std::ceil(2 * half_h - 1e-9)));
    PixelBuffer buf(out_w, out_h);
    parallel_rows(out_h, [&](int first, int end) {
        for (int oy = first; oy < end; ++oy) {
            std::uint8_t* d = buf.row(oy);
            const double ry = oy + 0.5 - out_h / 2.0;
            for (int ox = 0; ox < out_w; ++ox, d += 4) {
                const double rx = ox + 0.5 - out_w / 2.0;
                // Back from the turned frame (y down, counter-clockwise) to the source.
                const double sx = std::floor(rx * c - ry * s + w / 2);
                const double sy = std::floor(rx * s + ry * c + h / 2);
                if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                    const std::uint8_t* p =
                        source.row(static_cast<int>(sy)) + static_cast<std::size_t>(sx) * 4;
                    std::copy(p, p + 4, d);
                } else {
                    d[0] = d[1] = d[2] = d[3] = 0;
                }
            }
        }
    });
    return std::move(buf).freeze();
}

}  // namespace ostrelu
