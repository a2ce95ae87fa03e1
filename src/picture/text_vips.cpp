#include "picture/text_vips.h"

#include <glib.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

namespace ostrelu {

namespace {

// libvips' text operation on Pango markup, in the font at `pixel_size`: a mask
// of coverage, or straight RGBA where `rgba` is set.
vips::VImage vips_text(const std::string& markup, const TextFont& font, int pixel_size, bool rgba) {
    // A trailing comma ends the family list, so no word of the family is taken for a style.
    const std::string description = font.family + ", " + std::to_string(pixel_size) + "px";
    vips_error_clear();
    vips::VOption* options = vips::VImage::option()->set("font", description.c_str());
    if (rgba) options->set("rgba", true);
    // libvips 8.14 remembers each font file it registered under the file-name
    // string of the operation that asked, which is freed with the operation;
    // asking with a file name again reads freed memory. So the file is passed
    // only until it has worked once; fontconfig knows it from then on.
    static std::mutex mutex;
    static std::set<std::string> registered;
    std::unique_lock lock(mutex);
    const bool registering = !registered.contains(font.file);
    if (registering) options->set("fontfile", font.file.c_str());
    vips::VImage ink = vips::VImage::text(markup.c_str(), options);
    if (registering) registered.insert(font.file);
    return ink;
}

// The text, escaped, in one foreground colour.
std::string coloured_markup(const std::string& text, const char* colour) {
    return std::string("<span foreground=\"") + colour + "\">" + markup_escaped(text) + "</span>";
}

Ink coverage_drawn(const std::string& text, const TextFont& font, int pixel_size) {
    const vips::VImage mask = vips_text(markup_escaped(text), font, pixel_size, false);
    Ink ink;
    ink.left = mask.xoffset();
    ink.top = mask.yoffset();
    ink.width = mask.width();
    ink.height = mask.height();
    ink.coverage = bytes_of(mask);
    return ink;
}

Ink colours_drawn(const std::string& text, const TextFont& font, int pixel_size) {
    const vips::VImage dark = vips_text(coloured_markup(text, "#000000"), font, pixel_size, true);
    const vips::VImage light = vips_text(coloured_markup(text, "#FFFFFF"), font, pixel_size, true);
    if (dark.bands() != 4) throw std::runtime_error("the text renderer gave no colour picture");
    const bool same_frame =
        light.width() == dark.width() && light.height() == dark.height() && light.bands() == 4;
    Ink ink =
        split_colours(bytes_of(dark), same_frame ? bytes_of(light) : std::vector<std::uint8_t>{},
                      dark.width(), dark.height());
    ink.left = dark.xoffset();
    ink.top = dark.yoffset();
    return ink;
}

}  // namespace

bool is_blank(const std::string& text) {
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        const GUnicodeType type = g_unichar_type(c);
        if (!g_unichar_isspace(c) && !g_unichar_iszerowidth(c) && type != G_UNICODE_CONTROL &&
            type != G_UNICODE_FORMAT)
            return false;
    }
    return true;
}

Ink drawn_whole(const std::string& text, const TextFont& font, int pixel_size, bool colours) {
    return colours ? colours_drawn(text, font, pixel_size) : coverage_drawn(text, font, pixel_size);
}

std::string markup_escaped(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> escaped(
        g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())), g_free);
    return escaped.get();
}

std::vector<std::uint8_t> bytes_of(const vips::VImage& image) {
    const vips::VImage bytes = image.cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    std::unique_ptr<void, decltype(&g_free)> memory(bytes.write_to_memory(&size), g_free);
    const auto* p = static_cast<const std::uint8_t*>(memory.get());
    return {p, p + size};
}

}  // namespace ostrelu
