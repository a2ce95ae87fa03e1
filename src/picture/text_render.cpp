#include "picture/text_render.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vips/vips8>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fontconfig/fontconfig.h>
#endif

#include "picture/file_io.h"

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

TextFont find_text_font() {
    // Fonts do not come and go while the program runs; a miss is looked up
    // again next time, and so is a change of the folders (%WINDIR%, $HOME).
    static std::mutex mutex;
    static std::vector<fs::path> searched;
    static std::optional<TextFont> found;
    const std::vector<fs::path> folders = system_font_folders();
    std::lock_guard lock(mutex);
    if (!found || folders != searched) {
        found.reset();
        found = look_up_font(folders);
        searched = folders;
    }
    return *found;
}

int text_pixel_size(int font_size, double scale) {
    const double size = std::trunc(static_cast<double>(font_size) * scale);
    if (!(size >= 1)) return 1;
    return static_cast<int>(std::min(size, static_cast<double>(std::numeric_limits<int>::max())));
}

namespace {

// libvips' text operation on Pango markup, in the font at `pixel_size`: a mask
// of coverage, or straight RGBA where `rgba` is set.
vips::VImage vips_text(const std::string& markup, const TextFont& font, int pixel_size,
                       bool rgba) {
    // Text is drawn on a cairo surface, which is at most 32767 pixels high; a
    // line is never lower than its size. Larger sizes would also overflow
    // Pango's units, which then draws the text tiny instead of failing.
    constexpr int LARGEST_DRAWABLE_SIZE = 32767;
    if (pixel_size > LARGEST_DRAWABLE_SIZE)
        throw std::runtime_error("cannot draw text " + std::to_string(pixel_size) +
                                 " pixels high: the renderer draws at most " +
                                 std::to_string(LARGEST_DRAWABLE_SIZE));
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

bool is_blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The text, escaped, in one foreground colour.
std::string coloured_markup(const std::string& text, const char* colour) {
    return std::string("<span foreground=\"") + colour + "\">" + markup_escaped(text) + "</span>";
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

TextInk render_text(const std::string& text, const TextFont& font, int pixel_size, Rgba colour) {
    TextInk ink;
    if (is_blank(text)) return ink;
    // Drawn twice, black and white: a pixel of a glyph drawn in the text's
    // colour differs between the two, a pixel of a colour glyph (emoji) is the
    // same in both and keeps its own colour. The text's colour is then laid in
    // exactly, with the glyph's coverage as its alpha.
    const vips::VImage dark = vips_text(coloured_markup(text, "#000000"), font, pixel_size, true);
    const vips::VImage light = vips_text(coloured_markup(text, "#FFFFFF"), font, pixel_size, true);
    if (dark.bands() != 4) throw std::runtime_error("the text renderer gave no colour picture");
    const int width = dark.width(), height = dark.height();
    const bool same_frame =
        light.width() == width && light.height() == height && light.bands() == 4;
    const std::vector<std::uint8_t> d = bytes_of(dark);
    const std::vector<std::uint8_t> l = same_frame ? bytes_of(light) : std::vector<std::uint8_t>{};
    PixelBuffer out(width, height);
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < d.size(); i += 4, o += 4) {
        const std::uint8_t coverage = d[i + 3];
        const bool own_colour = !l.empty() && coverage != 0 && d[i] == l[i] &&
                                d[i + 1] == l[i + 1] && d[i + 2] == l[i + 2] && l[i + 3] == coverage;
        if (own_colour) {
            std::memcpy(o, &d[i], 4);
        } else {
            o[0] = colour.r;
            o[1] = colour.g;
            o[2] = colour.b;
            o[3] = static_cast<std::uint8_t>((coverage * colour.a + 127) / 255);
        }
    }
    ink.picture = std::move(out).freeze();
    ink.left = dark.xoffset();
    ink.top = dark.yoffset();
    return ink;
}

}  // namespace ostrelu
