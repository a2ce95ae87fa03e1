#include "picture/text_render.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <vips/vips8>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

#include "picture/file_io.h"
#include "picture/windows_api.h"

namespace ostrelu {

namespace fs = std::filesystem;

namespace {

constexpr const char* FONT_FILE_NAME = "arial.ttf";
#ifndef _WIN32
constexpr const char* SUBSTITUTE_FAMILY = "Liberation Sans";
#endif

std::uint32_t read_u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) throw std::out_of_range("font");
    return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t read_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return read_u16(b, at) << 16 | read_u16(b, at + 2);
}

// The family (name id 1) from a TrueType 'name' table, preferring the Windows
// English record, which is what fontconfig and Pango match against. Read here
// rather than with fontconfig's FcFreeTypeQuery because the Windows libvips DLL
// carries fontconfig inside without exporting its API.
std::optional<std::string> family_from_font_bytes(const std::vector<std::uint8_t>& b) {
    std::size_t font = 0;
    if (read_u32(b, 0) == 0x74746366) font = read_u32(b, 12);  // 'ttcf': the first face
    const std::uint32_t tables = read_u16(b, font + 4);
    std::size_t name = 0;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = font + 12 + 16 * i;
        if (read_u32(b, record) == 0x6E616D65) name = read_u32(b, record + 8);  // 'name'
    }
    if (name == 0) return std::nullopt;
    const std::uint32_t count = read_u16(b, name + 2);
    const std::size_t strings = name + read_u16(b, name + 4);
    int best_rank = 0;
    std::string best;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t r = name + 6 + 12 * i;
        const std::uint32_t platform = read_u16(b, r), encoding = read_u16(b, r + 2);
        const std::uint32_t language = read_u16(b, r + 4), id = read_u16(b, r + 6);
        const std::uint32_t length = read_u16(b, r + 8), offset = read_u16(b, r + 10);
        if (id != 1) continue;
        const int rank = platform == 3 && language == 0x409 ? 3
                         : platform == 3                    ? 2
                         : platform == 1 && encoding == 0   ? 1
                                                            : 0;
        if (rank <= best_rank) continue;
        const std::size_t at = strings + offset;
        if (at + length > b.size()) continue;
        std::string text;
        if (platform == 3) {
            std::vector<gunichar2> units;  // big-endian UTF-16 in the file
            for (std::size_t k = 0; k + 1 < length; k += 2)
                units.push_back(static_cast<gunichar2>(read_u16(b, at + k)));
            if (units.empty()) continue;
            const std::unique_ptr<gchar, decltype(&g_free)> utf8(
                g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()), nullptr, nullptr,
                                nullptr),
                &g_free);
            if (!utf8) continue;  // not UTF-16
            text = utf8.get();
        } else {
            text.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        best_rank = rank;
        best = text;
    }
    if (best.empty()) return std::nullopt;
    return best;
}

// The font's ascender in ems, as FreeType reads it for Pango: the 'hhea'
// ascender, or the OS/2 typographic one where the font asks for that
// (USE_TYPO_METRICS) or leaves its 'hhea' metrics zero.
std::optional<double> ascent_from_font_bytes(const std::vector<std::uint8_t>& b) {
    std::size_t font = 0;
    if (read_u32(b, 0) == 0x74746366) font = read_u32(b, 12);  // 'ttcf': the first face
    const std::uint32_t tables = read_u16(b, font + 4);
    std::size_t head = 0, hhea = 0, os2 = 0;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = font + 12 + 16 * i;
        const std::uint32_t tag = read_u32(b, record), offset = read_u32(b, record + 8);
        if (tag == 0x68656164) head = offset;  // 'head'
        if (tag == 0x68686561) hhea = offset;  // 'hhea'
        if (tag == 0x4F532F32) os2 = offset;   // 'OS/2'
    }
    if (head == 0 || hhea == 0) return std::nullopt;
    const auto signed16 = [&](std::size_t at) {
        return static_cast<double>(static_cast<std::int16_t>(read_u16(b, at)));
    };
    const double em = read_u16(b, head + 18);
    double ascender = signed16(hhea + 4);
    const double descender = signed16(hhea + 6);
    if (os2 != 0 && ((read_u16(b, os2 + 62) & 0x80) != 0 || (ascender == 0 && descender == 0)))
        ascender = signed16(os2 + 68);
    if (em <= 0 || ascender <= 0) return std::nullopt;
    return ascender / em;
}

#ifdef _WIN32
// Read wide: a user folder may carry a name outside the local code page.
std::optional<fs::path> folder_from_environment(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            return fs::path(value);
        }
        value.resize(length);  // too small: `length` counts the terminating zero
    }
}
#endif

}  // namespace

std::vector<fs::path> system_font_folders() {
    std::vector<fs::path> folders;
#ifdef _WIN32
    folders.push_back(folder_from_environment(L"WINDIR").value_or(fs::path(L"C:\\Windows")) /
                      L"Fonts");
    if (auto local = folder_from_environment(L"LOCALAPPDATA"))
        folders.push_back(*local / L"Microsoft" / L"Windows" / L"Fonts");
#else
    folders.push_back("/usr/share/fonts");
    folders.push_back("/usr/local/share/fonts");
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(fs::path(home) / ".fonts");
        folders.push_back(fs::path(home) / ".local/share/fonts");
    }
#endif
    return folders;
}

namespace {

bool is_font_file_name(const fs::path& p) {
    const std::string name = utf8_from_path(p.filename());
    return std::equal(
        name.begin(), name.end(), FONT_FILE_NAME,
        FONT_FILE_NAME + std::char_traits<char>::length(FONT_FILE_NAME),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::optional<fs::path> find_in_folder(const fs::path& folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
        if (is_font_file_name(it->path()) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

#ifndef _WIN32
std::optional<std::string> substitute_through_fontconfig() {
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(SUBSTITUTE_FAMILY));
    if (!wanted) return std::nullopt;
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!found) return std::nullopt;
    // fontconfig always answers with some font; only the family asked for will do.
    std::optional<std::string> file;
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)) == SUBSTITUTE_FAMILY &&
        FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(found);
    return file;
}
#endif

std::optional<TextFont> usable_font(const std::string& file) {
    try {
        if (auto family = font_family_of(file)) return TextFont{file, *family};
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

TextFont look_up_font(const std::vector<fs::path>& folders) {
    if (auto font = font_file_in(folders)) return *font;
#ifdef _WIN32
    // Every Windows has Arial in its font folder; where it is gone, text is
    // not drawn in some other face.
    throw FontError(std::string("cannot find the font file ") + FONT_FILE_NAME +
                    " in the Windows font folder");
#else
    if (auto file = substitute_through_fontconfig())
        if (auto font = usable_font(*file)) return *font;
    throw FontError(std::string("cannot find the font file ") + FONT_FILE_NAME + " nor " +
                    SUBSTITUTE_FAMILY);
#endif
}

std::string markup_escaped(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> escaped(
        g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())), g_free);
    return escaped.get();
}

}  // namespace

std::optional<std::string> font_family_of(const std::string& file) {
    try {
        return family_from_font_bytes(read_whole_file(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TextFont> font_file_in(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        if (auto path = find_in_folder(folder))
            if (auto font = usable_font(utf8_from_path(*path))) return font;
    }
    return std::nullopt;
}

FontFolderTimes font_folder_times(const std::vector<fs::path>& roots) {
    const fs::file_time_type settled_before =
        fs::file_time_type::clock::now() - std::chrono::seconds(2);
    FontFolderTimes times;
    const auto note = [&](const fs::path& folder) {
        std::error_code ec;
        const fs::file_time_type time = fs::last_write_time(folder, ec);
        // A folder that is not there yet has the earliest time.
        times.folders.emplace_back(folder, ec ? fs::file_time_type::min() : time);
    };
    for (const fs::path& root : roots) {
        note(root);
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec),
            end;
        for (; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec)) note(it->path());
    }
    times.settled = std::all_of(times.folders.begin(), times.folders.end(),
                                [&](const auto& folder) { return folder.second < settled_before; });
    return times;
}

bool unchanged(const FontFolderTimes& times) {
    if (!times.settled) return false;
    for (const auto& [folder, time] : times.folders) {
        std::error_code ec;
        const fs::file_time_type now = fs::last_write_time(folder, ec);
        if ((ec ? fs::file_time_type::min() : now) != time) return false;
    }
    return true;
}

namespace {

// fontconfig's current configuration: replaced, never changed in place, when
// its fonts are read again.
const void* fontconfig_now() {
#ifdef _WIN32
    return nullptr;
#else
    return FcConfigGetCurrent();
#endif
}

}  // namespace

bool FontMemory::still_valid(const std::vector<fs::path>& folders) const {
    if (!looked_up_ || folders != searched_) return false;
    // A font found stays usable; a failure holds while nothing could have come.
    return found_ || (fontconfig_now() == fontconfig_ && unchanged(times_));
}

TextFont FontMemory::find(const std::vector<fs::path>& folders) {
    if (!still_valid(folders)) {
        looked_up_ = false;
        found_.reset();
        // Taken before the look-up, so that a font added meanwhile is not missed.
        times_ = font_folder_times(folders);
        fontconfig_ = fontconfig_now();
        try {
            found_ = look_up_(folders);
        } catch (const FontError& e) {
            failure_ = e.what();
        }
        searched_ = folders;
        looked_up_ = true;
    }
    if (!found_) throw FontError(failure_);
    return *found_;
}

TextFont find_text_font() {
    // The folders are asked for each time: they follow %WINDIR% and $HOME.
    static std::mutex mutex;
    static FontMemory memory(look_up_font);
    const std::vector<fs::path> folders = system_font_folders();
    const std::lock_guard lock(mutex);
    return memory.find(folders);
}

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

std::vector<std::uint8_t> bytes_of(const vips::VImage& image) {
    const vips::VImage bytes = image.cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    std::unique_ptr<void, decltype(&g_free)> memory(bytes.write_to_memory(&size), g_free);
    const auto* p = static_cast<const std::uint8_t*>(memory.get());
    return {p, p + size};
}

// Nothing to draw: only spaces, and characters that take no room or draw
// nothing (zero-width spaces and joiners, format and control characters).
// libvips refuses a text without ink.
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

// The text, escaped, in one foreground colour.
std::string coloured_markup(const std::string& text, const char* colour) {
    return std::string("<span foreground=\"") + colour + "\">" + markup_escaped(text) + "</span>";
}

// A line of text drawn at one size, split by where each pixel's colour comes
// from: `coverage` of the glyphs drawn in the text's colour, `own` (straight
// RGBA, or empty when there are none) of the glyphs that keep their own
// colours (colour emoji). Its top-left pixel lies at (left, top) from the left
// edge and the top of the line.
struct Ink {
    std::int64_t left = 0;
    std::int64_t top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint8_t> own;
    bool empty() const { return width <= 0 || height <= 0; }
    TextBox box() const { return {left, top, width, height}; }
};

// The text drawn whole by libvips. With `colours`, drawn twice, black and
// white: a pixel of a glyph drawn in the text's colour differs between the
// two, a pixel of a colour glyph (emoji) is the same in both and keeps its own
// colour. Without, only the coverage is drawn, all of it taken as the text's colour.
Ink drawn_whole(const std::string& text, const TextFont& font, int pixel_size, bool colours) {
    Ink ink;
    if (!colours) {
        // Pango reads markup; the user's text is text.
        const vips::VImage mask = vips_text(markup_escaped(text), font, pixel_size, false);
        ink.left = mask.xoffset();
        ink.top = mask.yoffset();
        ink.width = mask.width();
        ink.height = mask.height();
        ink.coverage = bytes_of(mask);
        return ink;
    }
    const vips::VImage dark = vips_text(coloured_markup(text, "#000000"), font, pixel_size, true);
    const vips::VImage light = vips_text(coloured_markup(text, "#FFFFFF"), font, pixel_size, true);
    if (dark.bands() != 4) throw std::runtime_error("the text renderer gave no colour picture");
    ink.left = dark.xoffset();
    ink.top = dark.yoffset();
    ink.width = dark.width();
    ink.height = dark.height();
    const bool same_frame =
        light.width() == ink.width && light.height() == ink.height && light.bands() == 4;
    const std::vector<std::uint8_t> d = bytes_of(dark);
    const std::vector<std::uint8_t> l = same_frame ? bytes_of(light) : std::vector<std::uint8_t>{};
    ink.coverage.assign(d.size() / 4, 0);
    std::vector<std::uint8_t> own(d.size(), 0);
    bool any_own = false;
    for (std::size_t i = 0, p = 0; i < ink.coverage.size(); ++i, p += 4) {
        const std::uint8_t coverage = d[p + 3];
        const bool own_colour = !l.empty() && coverage != 0 && d[p] == l[p] &&
                                d[p + 1] == l[p + 1] && d[p + 2] == l[p + 2] &&
                                l[p + 3] == coverage;
        if (own_colour) {
            std::memcpy(&own[p], &d[p], 4);
            any_own = true;
        } else {
            ink.coverage[i] = coverage;
        }
    }
    if (any_own) ink.own = std::move(own);
    return ink;
}

TextBox widened(const TextBox& box, std::int64_t by) {
    return {box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by};
}

// The part of `ink` inside `box`.
Ink cropped(const Ink& ink, const TextBox& box) {
    const TextBox part = intersection(ink.box(), box);
    Ink out;
    if (part.empty()) return out;
    out.left = part.x;
    out.top = part.y;
    out.width = static_cast<int>(part.width);
    out.height = static_cast<int>(part.height);
    const auto width = static_cast<std::size_t>(out.width);
    out.coverage.resize(width * static_cast<std::size_t>(out.height));
    if (!ink.own.empty()) out.own.resize(out.coverage.size() * 4);
    for (int y = 0; y < out.height; ++y) {
        const std::size_t from =
            static_cast<std::size_t>(part.y - ink.top + y) * static_cast<std::size_t>(ink.width) +
            static_cast<std::size_t>(part.x - ink.left);
        std::memcpy(&out.coverage[y * width], &ink.coverage[from], width);
        if (!ink.own.empty()) std::memcpy(&out.own[y * width * 4], &ink.own[from * 4], width * 4);
    }
    return out;
}

// The smallest part of `ink` that holds all of its visible pixels.
Ink trimmed(const Ink& ink) {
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
    return cropped(ink, {ink.left + left, ink.top + top, right - left + 1, bottom - top + 1});
}

// `ink`, drawn at some size, enlarged `grow` times, the part inside `area`
// (pixels at the enlarged size). Pixel centres scale about the line's top-left
// corner: pixel X samples the smaller drawing at (X + 0.5) / grow − 0.5,
// bilinearly, as cairo enlarges bitmap glyphs; colours are mixed weighted by
// their alpha.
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
            const double base = std::floor(at);
            out[static_cast<std::size_t>(i)] = {static_cast<std::int64_t>(base), at - base};
        }
        return out;
    };
    // Only the pixels that a source pixel reaches.
    const auto reach = [grow](std::int64_t first, int count) {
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
            if (!colours || alpha <= 0) continue;
            std::uint8_t* q = &out.own[o * 4];
            q[0] = static_cast<std::uint8_t>(std::lround(std::clamp(red / alpha, 0.0, 255.0)));
            q[1] = static_cast<std::uint8_t>(std::lround(std::clamp(green / alpha, 0.0, 255.0)));
            q[2] = static_cast<std::uint8_t>(std::lround(std::clamp(blue / alpha, 0.0, 255.0)));
            q[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 255.0)));
        }
    }
    return out;
}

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

// The text as the content of an SVG text element: escaped, and without the
// characters that XML 1.0 does not allow (control characters, which have no
// ink; tabs and line breaks become spaces, as SVG takes them). librsvg takes
// time growing with the square of a span's length (8000 characters: 11 s), so
// a long line is cut into spans of a few dozen characters, after a space where
// there is one; each is laid out after the one before, as the line would be.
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

// The part `window` (pixels from the left edge and the top of the line) of the
// text's glyphs drawn from their outlines by librsvg, whose canvas is only that
// window: cairo fills each glyph's path cut to the canvas, so the cost does not
// grow with the size. `ascent` places the baseline below the top of the line.
// Only the coverage is drawn; glyphs of colour fonts come out as silhouettes,
// so texts with colour glyphs are never drawn this way.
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

// The first row of `ink` with a visible pixel, from the top of the line.
std::optional<std::int64_t> ink_top(const Ink& ink) {
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * ink.width + x;
            if (ink.coverage[i] != 0 || (!ink.own.empty() && ink.own[i * 4 + 3] != 0))
                return ink.top + y;
        }
    return std::nullopt;
}

// The font's ascender in ems, read once per file; none when it cannot be read.
std::optional<double> font_ascent(const TextFont& font) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<double>> known;
    std::lock_guard lock(mutex);
    if (auto it = known.find(font.file); it != known.end()) return it->second;
    std::optional<double> ascent;
    try {
        ascent = ascent_from_font_bytes(read_whole_file(font.file));
    } catch (const std::exception&) {
    }
    return known[font.file] = ascent;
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

// The ink in `colour`: coverage lays the colour in, own colours are laid over it.
TextInk coloured(const Ink& ink, Rgba colour) {
    TextInk out;
    if (ink.empty()) return out;
    PixelBuffer picture(ink.width, ink.height);
    std::uint8_t* o = picture.data();
    for (std::size_t i = 0; i < ink.coverage.size(); ++i, o += 4) {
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

}  // namespace

TextMask render_text_mask(const std::string& text, const TextFont& font, int pixel_size) {
    TextMask mask;
    if (is_blank(text)) return mask;
    // Pango reads markup; the user's text is text.
    const vips::VImage ink = vips_text(markup_escaped(text), font, pixel_size, false);
    mask.width = ink.width();
    mask.height = ink.height();
    mask.left = ink.xoffset();
    mask.top = ink.yoffset();
    mask.coverage = bytes_of(ink);
    return mask;
}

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
        case Layout::Way::outlines: {
            if (layout->outline_size == pixel_size)
                return coloured(trimmed(outline_ink(text, font, pixel_size, layout->ascent, area)),
                                colour);
            // Larger than FreeType draws: the outlines drawn at the largest size
            // it can, over the part of the line that the area shows, enlarged.
            const double grow = static_cast<double>(pixel_size) / layout->outline_size;
            const auto source = [grow](std::int64_t v) {
                return static_cast<std::int64_t>(
                    std::floor((static_cast<double>(v) + 0.5) / grow - 0.5));
            };
            const TextBox window{source(area.x) - 1, source(area.y) - 1,
                                 source(area.x + area.width - 1) - source(area.x) + 3,
                                 source(area.y + area.height - 1) - source(area.y) + 3};
            return coloured(trimmed(enlarged(outline_ink(text, font, layout->outline_size,
                                                         layout->ascent / grow, window),
                                             grow, area)),
                            colour);
        }
        case Layout::Way::blank:
            break;
    }
    return {};
}

}  // namespace ostrelu
