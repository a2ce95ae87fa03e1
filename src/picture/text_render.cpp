#include "picture/text_render.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "picture/text_ink.h"
#include "picture/text_outlines.h"
#include "picture/text_vips.h"

namespace ostrelu {

int text_pixel_size(int font_size, double scale) {
    const double size = std::trunc(static_cast<double>(font_size) * scale);
    if (!(size >= 1)) return 1;
    return static_cast<int>(std::min(size, static_cast<double>(std::numeric_limits<int>::max())));
}

namespace {

// A text is drawn whole, as one libvips text picture, while its ink holds at
// most this many pixels (about 2000 × 2000, which libvips draws in well under
// half a second, colour emoji included) and no side is longer than this
// (cairo draws on surfaces of at most 32767 pixels a side; the sizes are
// foretold from a smaller drawing, so half of that).
constexpr double WHOLE_AREA = 4.0e6;
constexpr double WHOLE_SIDE = 16384;
// A text is first drawn at this size, to see how large it comes out and
// whether it has colour glyphs; a long line smaller, so that it stays within
// cairo's surface (the size times the number of characters at most PROBE_LINE).
constexpr int PROBE_SIZE = 64;
constexpr double PROBE_LINE = 16000;
// Below this size Pango's whole-pixel advances are too coarse to foretell how
// wide the line comes out at its own size; such long lines are never drawn
// whole.
constexpr int RELIABLE_PROBE_SIZE = 8;
// FreeType draws glyphs of at most 65535 pixels: its sizes are 16-bit.
constexpr int LARGEST_OUTLINE_SIZE = 65535;
// Pango counts in 1/1024 pixel in 32-bit integers, so a line must stay well
// within 2^31 / 1024 pixels, or its positions overflow; librsvg then draws
// nonsense or stops the program.
constexpr double LONGEST_OUTLINE_LINE = 1.0e6;
// The size at which the line's ascent is measured for drawing its outlines.
constexpr int ASCENT_PROBE_SIZE = 256;

TextBox widened(const TextBox& box, std::int64_t by) {
    return {box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by};
}

// How far the baseline of the line lies below its top at `pixel_size`, as
// libvips' text operation sets it, for drawing its outlines with librsvg,
// which places a text by its baseline. Pango puts the top of the line at the
// highest ascender of the fonts in it; the two are compared where both draw
// the whole line cheaply, at the size of `drawn` (a drawing by libvips). Where
// that is the text font's own ascender, it is worked out exactly as FreeType
// rounds it at the full size; else the one measured is scaled up.
double line_ascent(const std::string& text, const TextFont& font, int pixel_size, const Ink& drawn,
                   int drawn_size) {
    const std::optional<double> em = font_ascent(font);
    const auto font_ascent_at = [&](double size) { return std::ceil(*em * size); };
    const double guess = em ? font_ascent_at(drawn_size) : drawn_size;
    // Compared over the start of the line only: libvips' SVG loader draws the
    // whole line again for every 2000 pixels of width.
    const std::int64_t pad = drawn_size / 8 + 4;
    const std::int64_t width = std::min<std::int64_t>(drawn.width + 2 * pad, 1900);
    const std::optional<std::int64_t> top =
        ink_top(cropped(drawn, {drawn.left - pad, drawn.top, width, std::max(drawn.height, 1)}));
    if (!top) return em ? font_ascent_at(pixel_size) : pixel_size;
    // Drawn with the baseline at `guess`, librsvg's ink starts as far below
    // libvips' as the line's ascent falls short of it.
    const TextBox window{drawn.left - pad, *top - drawn_size - pad, width,
                         drawn.height + 2 * drawn_size + 2 * pad};
    const std::optional<std::int64_t> outline_top =
        ink_top(outline_ink(text, font, drawn_size, guess, window));
    if (!outline_top) return em ? font_ascent_at(pixel_size) : pixel_size;
    const double measured = guess + static_cast<double>(*top - *outline_top);
    if (em && std::abs(measured - font_ascent_at(drawn_size)) <= 1)
        return font_ascent_at(pixel_size);
    return measured * pixel_size / drawn_size;
}

// How a text comes out at one size.
struct Layout {
    enum class Way {
        blank,     // no ink
        whole,     // drawn whole by libvips: `drawn`, at the size
        outlines,  // drawn by librsvg from outlines, the part asked for only
        enlarged,  // `drawn` at `drawn_size`, enlarged (the line has colour glyphs)
    };
    Way way = Way::blank;
    TextBox ink;  // at the size; within `slack` pixels unless drawn whole
    std::int64_t slack = 0;
    Ink drawn;
    int drawn_size = 0;
    int outline_size = 0;  // outlines: drawn at this size, then enlarged to the size
    double ascent = 0;     // outlines: of the line, at the size
};

TextBox scaled(const TextBox& box, double by) {
    const auto edge = [by](std::int64_t v, bool up) {
        const double scaled = static_cast<double>(v) * by;
        return static_cast<std::int64_t>(up ? std::ceil(scaled) : std::floor(scaled));
    };
    const std::int64_t left = edge(box.x, false), top = edge(box.y, false);
    return {left, top, edge(box.x + box.width, true) - left, edge(box.y + box.height, true) - top};
}

Layout lay_out(const std::string& text, const TextFont& font, int pixel_size) {
    Layout layout;
    if (is_blank(text)) return layout;
    const double characters = std::max(1.0, static_cast<double>(g_utf8_strlen(text.c_str(), -1)));
    const int probe_size =
        static_cast<int>(std::min<double>({static_cast<double>(pixel_size), PROBE_SIZE,
                                           std::max(1.0, std::floor(PROBE_LINE / characters))}));
    Ink probe = drawn_whole(text, font, probe_size, true);
    const double grow = static_cast<double>(pixel_size) / probe_size;
    const double width = probe.width * grow, height = probe.height * grow;
    if (probe_size == pixel_size ||
        (probe_size >= RELIABLE_PROBE_SIZE && width * height <= WHOLE_AREA &&
         std::max(width, height) <= WHOLE_SIDE)) {
        layout.way = Layout::Way::whole;
        layout.drawn =
            probe_size == pixel_size ? std::move(probe) : drawn_whole(text, font, pixel_size, true);
        layout.drawn_size = pixel_size;
        layout.ink = layout.drawn.box();
        return layout;
    }
    // Too large to draw whole. Drawn as large as the budget allows, to measure
    // it and, if it has colour glyphs, to be enlarged.
    const bool colour_glyphs = !probe.own.empty();
    const double fits =
        std::min(std::sqrt(WHOLE_AREA / (static_cast<double>(probe.width) * probe.height)),
                 WHOLE_SIDE / std::max(probe.width, probe.height));
    const int measure_size =
        static_cast<int>(std::clamp(std::floor(probe_size * fits), static_cast<double>(probe_size),
                                    static_cast<double>(pixel_size - 1)));
    Ink measured =
        measure_size == probe_size ? probe : drawn_whole(text, font, measure_size, colour_glyphs);
    const double up = static_cast<double>(pixel_size) / measure_size;
    layout.ink = scaled(measured.box(), up);
    // Drawn smaller, each advance was rounded to a whole pixel: a long line may
    // come out that much shorter or longer at its own size.
    layout.slack = static_cast<std::int64_t>(std::ceil(2 * up + 0.5 * characters * up)) + 2;
    if (colour_glyphs) {
        layout.way = Layout::Way::enlarged;
        layout.drawn = std::move(measured);
        layout.drawn_size = measure_size;
        return layout;
    }
    layout.way = Layout::Way::outlines;
    const double line = std::max<double>(1, static_cast<double>(measured.left + measured.width));
    layout.outline_size = static_cast<int>(
        std::clamp(std::min<double>(LARGEST_OUTLINE_SIZE,
                                    std::floor(LONGEST_OUTLINE_LINE * measure_size / line)),
                   1.0, static_cast<double>(pixel_size)));
    const int ascent_size = std::min(measure_size, ASCENT_PROBE_SIZE);
    const Ink at_ascent_size = ascent_size == measure_size ? std::move(measured)
                               : ascent_size == probe_size
                                   ? std::move(probe)
                                   : drawn_whole(text, font, ascent_size, false);
    layout.ascent = line_ascent(text, font, pixel_size, at_ascent_size, ascent_size);
    return layout;
}

// The layouts of the latest texts, with the whole drawings of small ones, so
// that the canvas and a following flattening do not lay them out again: a
// few dozen, within 64 MB of drawings.
std::mutex layouts_mutex;

std::size_t held_bytes(const Layout& layout) {
    return layout.drawn.coverage.size() + layout.drawn.own.size();
}

std::shared_ptr<const Layout> layout_of(const std::string& text, const TextFont& font,
                                        int pixel_size) {
    struct Known {
        std::string text;
        std::string file;
        std::string family;
        int size;
        std::shared_ptr<const Layout> layout;
    };
    constexpr std::size_t KEPT = 32;
    constexpr std::size_t KEPT_BYTES = std::size_t{64} << 20;
    static std::list<Known> known;  // the latest first
    for (auto it = known.begin(); it != known.end(); ++it) {
        if (it->size == pixel_size && it->text == text && it->file == font.file &&
            it->family == font.family) {
            known.splice(known.begin(), known, it);
            return known.front().layout;
        }
    }
    auto layout = std::make_shared<const Layout>(lay_out(text, font, pixel_size));
    known.push_front({text, font.file, font.family, pixel_size, layout});
    std::size_t bytes = 0, kept = 0;
    for (auto it = known.begin(); it != known.end(); ++kept) {
        bytes += held_bytes(*it->layout);
        if (kept > 0 && (kept >= KEPT || bytes > KEPT_BYTES))
            it = known.erase(it);
        else
            ++it;
    }
    return layout;
}

// The part `area` of a text laid out to be drawn from its outlines. Larger
// than FreeType draws, the outlines are drawn at the largest size it can, over
// the part of the line that the area shows, and enlarged.
Ink outlines_in(const std::string& text, const TextFont& font, const Layout& layout, int pixel_size,
                const TextBox& area) {
    if (layout.outline_size == pixel_size)
        return outline_ink(text, font, pixel_size, layout.ascent, area);
    const double grow = static_cast<double>(pixel_size) / layout.outline_size;
    const auto source = [grow](std::int64_t v) {
        return static_cast<std::int64_t>(std::floor((static_cast<double>(v) + 0.5) / grow - 0.5));
    };
    const TextBox window{source(area.x) - 1, source(area.y) - 1,
                         source(area.x + area.width - 1) - source(area.x) + 3,
                         source(area.y + area.height - 1) - source(area.y) + 3};
    return enlarged(outline_ink(text, font, layout.outline_size, layout.ascent / grow, window),
                    grow, area);
}

}  // namespace

TextBox text_ink_box(const std::string& text, const TextFont& font, int pixel_size) {
    std::lock_guard lock(layouts_mutex);
    return layout_of(text, font, pixel_size)->ink;
}

bool text_drawn_whole(const std::string& text, const TextFont& font, int pixel_size) {
    std::lock_guard lock(layouts_mutex);
    const Layout::Way way = layout_of(text, font, pixel_size)->way;
    return way == Layout::Way::whole || way == Layout::Way::blank;
}

TextInk render_text(const std::string& text, const TextFont& font, int pixel_size, Rgba colour,
                    const TextBox& clip) {
    std::lock_guard lock(layouts_mutex);
    const std::shared_ptr<const Layout> layout = layout_of(text, font, pixel_size);
    const TextBox area = intersection(clip, widened(layout->ink, layout->slack));
    if (layout->way == Layout::Way::blank || area.empty()) return {};
    switch (layout->way) {
        case Layout::Way::whole:
            return coloured(cropped(layout->drawn, area), colour);
        case Layout::Way::enlarged:
            return coloured(
                trimmed(enlarged(layout->drawn,
                                 static_cast<double>(pixel_size) / layout->drawn_size, area)),
                colour);
        case Layout::Way::outlines:
            return coloured(trimmed(outlines_in(text, font, *layout, pixel_size, area)), colour);
        case Layout::Way::blank:
            break;
    }
    return {};
}

}  // namespace ostrelu
