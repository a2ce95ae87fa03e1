#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostrelu {

// The font for flattened text could not be found or used.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A TrueType file and the family name stored in it, by which Pango and
// librsvg ask fontconfig for it.
struct TextFont {
    std::string file;  // UTF-8
    std::string family;
};

// The family name a TrueType file gives itself, or nothing when the file is
// not a font we can read.
std::optional<std::string> font_family_of(const std::string& file);

// The font's ascender in ems, as FreeType reads it for Pango; nothing when the
// file cannot be read. Each file is read once.
std::optional<double> font_ascent(const TextFont& font);

// The first file named "arial.ttf", whatever its case, under the given
// folders in their order (searched through their subfolders), that is a font.
std::optional<TextFont> font_file_in(const std::vector<std::filesystem::path>& folders);

// The folders where the system keeps its fonts, in the order they are
// searched: on Windows %WINDIR%\Fonts, then the user's own fonts folder; elsewhere
// /usr/share/fonts, /usr/local/share/fonts and those under $HOME.
std::vector<std::filesystem::path> system_font_folders();

// "arial.ttf" from the system's font folders, found by file name whatever its
// case. Where there is none: on Windows, FontError; elsewhere Liberation Sans,
// which has Arial's metrics, as fontconfig knows it, and FontError when that
// cannot be had either. Remembered as a FontMemory.
TextFont find_text_font();

// The folders under some font folders and when each last changed: a font
// added or removed anywhere under them changes one of these times.
struct FontFolderTimes {
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> folders;
    // File systems keep times coarsely (to the clock's tick, or 2 s): a
    // folder changed just before its time was taken may change again unseen
    // within the same tick, so such times prove nothing.
    bool settled = false;
};
FontFolderTimes font_folder_times(const std::vector<std::filesystem::path>& roots);
// Whether the times are settled and every folder in them is still there,
// unchanged. Reads no folder.
bool unchanged(const FontFolderTimes& times);

// A font look-up, remembered: the font it found, and equally its failure, so
// that a redraw (at every motion of a drag) does not search the font folders
// again. It is made again for other folders, and after a failure once the
// font set may have changed: a folder under them changed, or (where
// fontconfig is asked) fontconfig's configuration was replaced. Not for
// several threads at once.
class FontMemory {
  public:
    using LookUp = std::function<TextFont(const std::vector<std::filesystem::path>& folders)>;
    explicit FontMemory(LookUp look_up) : look_up_(std::move(look_up)) {}
    // Throws what the look-up threw, FontError for a remembered failure.
    TextFont find(const std::vector<std::filesystem::path>& folders);

  private:
    bool still_valid(const std::vector<std::filesystem::path>& folders) const;

    LookUp look_up_;
    bool looked_up_ = false;
    std::vector<std::filesystem::path> searched_;
    std::optional<TextFont> found_;
    std::string failure_;  // why nothing was found
    FontFolderTimes times_;
    const void* fontconfig_ = nullptr;
};

}  // namespace ostrelu
