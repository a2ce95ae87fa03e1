#include "picture/font_files.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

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

// Where the table tagged `tag` starts in the file, 0 where it has none; in a
// collection ('ttcf'), in its first face.
std::size_t table_at(const std::vector<std::uint8_t>& b, std::uint32_t tag) {
    std::size_t font = 0;
    if (read_u32(b, 0) == 0x74746366) font = read_u32(b, 12);  // 'ttcf'
    const std::uint32_t tables = read_u16(b, font + 4);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = font + 12 + 16 * i;
        if (read_u32(b, record) == tag) return read_u32(b, record + 8);
    }
    return 0;
}

// The family (name id 1) from a TrueType 'name' table, preferring the Windows
// English record, which is what fontconfig and Pango match against. Read here
// rather than with fontconfig's FcFreeTypeQuery because the Windows libvips DLL
// carries fontconfig inside without exporting its API.
std::optional<std::string> family_from_font_bytes(const std::vector<std::uint8_t>& b) {
    const std::size_t name = table_at(b, 0x6E616D65);  // 'name'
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
    const std::size_t head = table_at(b, 0x68656164);  // 'head'
    const std::size_t hhea = table_at(b, 0x68686561);  // 'hhea'
    const std::size_t os2 = table_at(b, 0x4F532F32);   // 'OS/2'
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

}  // namespace

std::optional<std::string> font_family_of(const std::string& file) {
    try {
        return family_from_font_bytes(read_whole_file(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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

namespace {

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

}  // namespace ostrelu
