#include "picture/text_outlines.h"

#include <glib.h>

#include <charconv>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "picture/text_vips.h"

namespace ostrelu {

namespace {

// A number as SVG reads it, whatever the program's locale.
std::string svg_number(double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (error != std::errc()) throw std::runtime_error("cannot place text so far out");
    return {buffer, end};
}

// Whether a line may be cut before `c`, which follows `before`, without
// cutting a character from its marks or an emoji sequence apart.
bool starts_cluster(gunichar before, gunichar c) {
    const bool joins = c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
                       (c >= 0xE0100 && c <= 0xE01EF);
    return before != 0x200D && !joins && !g_unichar_ismark(c);
}

// A CSS family name, quoted, as an SVG attribute's value.
std::string svg_family(const std::string& family) {
    std::string quoted = "'";
    for (const char c : family) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return markup_escaped(quoted + "'");
}

// libvips' SVG loader is closed to picture files, as a loader not meant for
// untrusted input (see the decoder). The SVG drawn here is this program's own,
// so the loader is opened for it alone, while it is built and drawn, and then
// left as it was. Picture files are decoded on the same thread as text is
// drawn (the window's), so never meanwhile.
class OwnSvgOpen {
  public:
    OwnSvgOpen() : lock_(mutex_) {
        if (const GType type = g_type_from_name(LOADER)) {
            auto* loader = static_cast<VipsOperationClass*>(g_type_class_ref(type));
            was_blocked_ = (loader->flags & VIPS_OPERATION_BLOCKED) != 0;
            g_type_class_unref(loader);
        }
        if (was_blocked_) vips_operation_block_set(LOADER, FALSE);
    }
    ~OwnSvgOpen() {
        if (was_blocked_) vips_operation_block_set(LOADER, TRUE);
    }
    OwnSvgOpen(const OwnSvgOpen&) = delete;
    OwnSvgOpen& operator=(const OwnSvgOpen&) = delete;

  private:
    static constexpr const char* LOADER = "VipsForeignLoadSvgBuffer";
    static inline std::mutex mutex_;
    std::lock_guard<std::mutex> lock_;
    bool was_blocked_ = false;
};

}  // namespace

std::string svg_text(const std::string& text) {
    constexpr std::size_t SPAN = 32;
    std::vector<std::pair<gunichar, std::string>> kept;
    for (const char* p = text.c_str(); *p;) {
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;  // not UTF-8: dropped, as it cannot be drawn
            continue;
        }
        const char* next = g_utf8_next_char(p);
        if (c == '\t' || c == '\n' || c == '\r') {
            kept.emplace_back(' ', " ");
        } else if (c >= 0x20 && c != 0x7F && c != 0xFFFE && c != 0xFFFF) {
            kept.emplace_back(c, std::string(p, next));
        }
        p = next;
    }
    std::string out, span;
    std::size_t length = 0;
    const bool cut = kept.size() > 2 * SPAN;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (cut && i > 0 && length >= SPAN &&
            (kept[i - 1].first == ' ' ||
             (length >= 2 * SPAN && starts_cluster(kept[i - 1].first, kept[i].first)))) {
            out += "<tspan>" + markup_escaped(span) + "</tspan>";
            span.clear();
            length = 0;
        }
        span += kept[i].second;
        ++length;
    }
    return out + (cut ? "<tspan>" + markup_escaped(span) + "</tspan>" : markup_escaped(span));
}

Ink outline_ink(const std::string& text, const TextFont& font, int pixel_size, double ascent,
                const TextBox& window) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(window.width) +
        "\" height=\"" + std::to_string(window.height) + "\"><text x=\"" +
        svg_number(-static_cast<double>(window.x)) + "\" y=\"" +
        svg_number(ascent - static_cast<double>(window.y)) + "\" font-family=\"" +
        svg_family(font.family) + "\" font-size=\"" + std::to_string(pixel_size) +
        "px\" xml:space=\"preserve\">" + svg_text(text) + "</text></svg>";
    VipsBlob* blob = vips_blob_new(nullptr, svg.data(), svg.size());
    std::unique_ptr<VipsArea, decltype(&vips_area_unref)> owner(VIPS_AREA(blob), vips_area_unref);
    const OwnSvgOpen open;
    vips_error_clear();
    const vips::VImage drawn = vips::VImage::svgload_buffer(blob);
    Ink ink;
    ink.left = window.x;
    ink.top = window.y;
    ink.width = drawn.width();
    ink.height = drawn.height();
    ink.coverage = bytes_of(drawn.extract_band(drawn.bands() - 1));
    return ink;
}

}  // namespace ostrelu
