/*
 * Splits a drawn line of text into two planes, text coverage and own-coloured pixels, and crops,
 * trims, enlarges and finally merges them into one RGBA picture. Each step reads a const Ink and
 * returns a new result, so calls share no state. Both planes are stored row by row without
 * padding, a pixel's place in `own` being four times its place in `coverage`; `own` may be empty,
 * which is tested before it is indexed. Positions count from the line's corner, so a step that
 * changes the frame moves left and top with it.
 */
#include "picture/text_ink.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace ostrelu {

// Each pixel lands in one plane and stays zero in the other. The planes are sized from `dark`, not
// from the dimensions, so it must hold width × height × 4 bytes.
Ink split_colours(const std::vector<std::uint8_t>& dark, const std::vector<std::uint8_t>& light,
                  int width, int height) {
    Ink ink;
    ink.width = width;
    ink.height = height;
    // When this is false, `light` is never indexed and every pixel goes to coverage.
    const bool compared = light.size() == dark.size();
    ink.coverage.assign(dark.size() / 4, 0);
    std::vector<std::uint8_t> own(dark.size(), 0);
    bool any_own = false;
    for (std::size_t i = 0, p = 0; i < ink.coverage.size(); ++i, p += 4) {
        const std::uint8_t coverage = dark[p + 3];
        // A text pixel drawn as (0, 0, 0, 90) and (255, 255, 255, 90) differs, so 90 goes to
        // coverage; (200, 40, 10, 90) in both is copied whole to `own`. Without the test for zero,
        // empty pixels that match would count as own colours.
        const bool own_colour = compared && coverage != 0 && dark[p] == light[p] &&
                                dark[p + 1] == light[p + 1] && dark[p + 2] == light[p + 2] &&
                                light[p + 3] == coverage;
        if (own_colour) {
            std::memcpy(&own[p], &dark[p], 4);
            any_own = true;
        } else {
            ink.coverage[i] = coverage;
        }
    }
    if (any_own) ink.own = std::move(own);
    return ink;
}

Ink cropped(const Ink& ink, const TextBox& box) {
    const TextBox part = intersection(ink.box(), box);
    Ink out;
    // No overlap gives an Ink of zero size, which empty() reports.
    if (part.empty()) return out;
    out.left = part.x;
    out.top = part.y;
    out.width = static_cast<int>(part.width);
    out.height = static_cast<int>(part.height);
    const auto width = static_cast<std::size_t>(out.width);
    out.coverage.resize(width * static_cast<std::size_t>(out.height));
    if (!ink.own.empty()) out.own.resize(out.coverage.size() * 4);
    for (int y = 0; y < out.height; ++y) {
        // Taking off the ink's corner turns line positions into indices: with ink.left 3 and
        // part.x 5, each row is copied from column 2.
        const std::size_t from =
            static_cast<std::size_t>(part.y - ink.top + y) * static_cast<std::size_t>(ink.width) +
            static_cast<std::size_t>(part.x - ink.left);
        std::memcpy(&out.coverage[y * width], &ink.coverage[from], width);
        if (!ink.own.empty()) std::memcpy(&out.own[y * width * 4], &ink.own[from * 4], width * 4);
    }
    return out;
}

Ink trimmed(const Ink& ink) {
    // The bounds start crossed, so ink without a visible pixel leaves right below left and returns
    // empty.
    std::int64_t left = ink.width, right = -1, top = ink.height, bottom = -1;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * ink.width + x;
            if (ink.coverage[i] == 0 && (ink.own.empty() || ink.own[i * 4 + 3] == 0)) continue;
            left = std::min<std::int64_t>(left, x);
            right = std::max<std::int64_t>(right, x);
            top = std::min<std::int64_t>(top, y);
            bottom = std::max<std::int64_t>(bottom, y);
        }
    if (right < left) return {};
    if (left == 0 && top == 0 && right == ink.width - 1 && bottom == ink.height - 1) return ink;
    // cropped() expects line positions, hence the added corner; both bounds are inclusive, hence
    // the + 1.
    return cropped(ink, {ink.left + left, ink.top + top, right - left + 1, bottom - top + 1});
}

// Column and row taps are worked out once, then each output pixel blends up to four source pixels.
// `grow` is a divisor and must be above zero.
Ink enlarged(const Ink& ink, double grow, const TextBox& area) {
    struct Tap {
        std::int64_t at;  // the left (upper) source pixel, relative to the ink
        double weight;    // of the right (lower) one
    };
    const auto taps = [grow](std::int64_t from, std::int64_t count, std::int64_t origin) {
        std::vector<Tap> out(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            const double at =
                (static_cast<double>(from + i) + 0.5) / grow - 0.5 - static_cast<double>(origin);
            // floor, not a cast, as positions can be negative: at grow 2, pixel 0 samples -0.25,
            // giving source pixel -1 and weight 0.75 for pixel 0.
            const double base = std::floor(at);
            out[static_cast<std::size_t>(i)] = {static_cast<std::int64_t>(base), at - base};
        }
        return out;
    };
    // Only the pixels that a source pixel reaches.
    const auto reach = [grow](std::int64_t first, int count) {
        // Rounded outwards: three pixels from 0 at grow 2 give -2 to 7, ten pixels, whose
        // outermost ones receive nothing.
        const std::int64_t lo =
            static_cast<std::int64_t>(std::floor((static_cast<double>(first) - 0.5) * grow - 0.5));
        const std::int64_t hi = static_cast<std::int64_t>(
            std::ceil((static_cast<double>(first + count) + 0.5) * grow - 0.5));
        return std::pair{lo, hi - lo + 1};
    };
    const auto [x0, w0] = reach(ink.left, ink.width);
    const auto [y0, h0] = reach(ink.top, ink.height);
    const TextBox part = intersection(area, {x0, y0, w0, h0});
    Ink out;
    if (part.empty() || ink.empty()) return out;
    out.left = part.x;
    out.top = part.y;
    out.width = static_cast<int>(part.width);
    out.height = static_cast<int>(part.height);
    const std::vector<Tap> columns = taps(part.x, part.width, ink.left);
    const std::vector<Tap> rows = taps(part.y, part.height, ink.top);
    const bool colours = !ink.own.empty();
    const auto width = static_cast<std::size_t>(out.width);
    out.coverage.assign(width * static_cast<std::size_t>(out.height), 0);
    if (colours) out.own.assign(out.coverage.size() * 4, 0);
    const auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < ink.width && y < ink.height;
    };
    for (int v = 0; v < out.height; ++v) {
        const Tap row = rows[static_cast<std::size_t>(v)];
        for (int u = 0; u < out.width; ++u) {
            const Tap column = columns[static_cast<std::size_t>(u)];
            double coverage = 0, alpha = 0, red = 0, green = 0, blue = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::int64_t x = column.at + dx, y = row.at + dy;
                    // A neighbour outside the ink adds nothing and the other weights are not
                    // scaled up, so the edges fade out.
                    if (!inside(x, y)) continue;
                    const double weight = (dx ? column.weight : 1 - column.weight) *
                                          (dy ? row.weight : 1 - row.weight);
                    const std::size_t i =
                        static_cast<std::size_t>(y) * ink.width + static_cast<std::size_t>(x);
                    coverage += weight * ink.coverage[i];
                    if (!colours) continue;
                    const std::uint8_t* p = &ink.own[i * 4];
                    const double a = weight * p[3];
                    alpha += a;
                    red += a * p[0];
                    green += a * p[1];
                    blue += a * p[2];
                }
            const std::size_t o = static_cast<std::size_t>(v) * width + static_cast<std::size_t>(u);
            out.coverage[o] =
                static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0, 255.0)));
            // Leaves the pixel at its zero fill and avoids dividing by zero below.
            if (!colours || alpha <= 0) continue;
            std::uint8_t* q = &out.own[o * 4];
            // The sums carry weight times alpha, so dividing by alpha restores the straight
            // colour: opaque red 200 blended half and half with a transparent pixel stays 200,
            // with alpha 128.
            q[0] = static_cast<std::uint8_t>(std::lround(std::clamp(red / alpha, 0.0, 255.0)));
            q[1] = static_cast<std::uint8_t>(std::lround(std::clamp(green / alpha, 0.0, 255.0)));
            q[2] = static_cast<std::uint8_t>(std::lround(std::clamp(blue / alpha, 0.0, 255.0)));
            q[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 255.0)));
        }
    }
    return out;
}

// Counts a pixel as visible by the same test as trimmed(); nothing visible gives nullopt, distinct
// from row 0.
std::optional<std::int64_t> ink_top(const Ink& ink) {
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * ink.width + x;
            if (ink.coverage[i] != 0 || (!ink.own.empty() && ink.own[i * 4 + 3] != 0))
                return ink.top + y;
        }
    return std::nullopt;
}

TextInk coloured(const Ink& ink, Rgba colour) {
    TextInk out;
    if (ink.empty()) return out;
    PixelBuffer picture(ink.width, ink.height);
    std::uint8_t* o = picture.data();
    for (std::size_t i = 0; i < ink.coverage.size(); ++i, o += 4) {
        // Adding 127 rounds to the nearest value: coverage 100 at alpha 99 gives 39, where plain
        // division would give 38.
        const int text_alpha = (ink.coverage[i] * colour.a + 127) / 255;
        const std::uint8_t* own = ink.own.empty() ? nullptr : &ink.own[i * 4];
        if (!own || own[3] == 0) {
            o[0] = colour.r;
            o[1] = colour.g;
            o[2] = colour.b;
            o[3] = static_cast<std::uint8_t>(text_alpha);
        } else if (text_alpha == 0) {
            std::memcpy(o, own, 4);
        } else {
            // Where an enlarged colour glyph's edge meets a letter's.
            const double a = own[3] / 255.0, under = text_alpha / 255.0 * (1 - a);
            const double alpha = a + under;
            const auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
                return static_cast<std::uint8_t>(std::lround((top * a + bottom * under) / alpha));
            };
            o[0] = mix(own[0], colour.r);
            o[1] = mix(own[1], colour.g);
            o[2] = mix(own[2], colour.b);
            o[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    out.picture = std::move(picture).freeze();
    out.left = ink.left;
    out.top = ink.top;
    return out;
}

}  // namespace ostrelu
