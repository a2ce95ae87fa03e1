#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace ostrelu {

// The font for flattened text could not be found or used.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A TrueType file and the family name stored in it.
struct TextFont {
    std::string file;  // UTF-8
    std::string family;
};

// The family name a TrueType file gives itself, or nothing when the file is
// not a font we can read.
std::optional<std::string> font_family_of(const std::string& file);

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

// The font size in pixels for a text of `font_size` drawn at `scale`:
// truncated, never below 1.
int text_pixel_size(int font_size, double scale);

// The ink of a line of text as an 8-bit coverage mask, and where its top-left
// pixel lies relative to the left edge and the top of the line.
struct TextMask {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> coverage;  // width × height, rows top to bottom
};

// Draws `text` (plain text, not markup) whole, anti-aliased at `pixel_size`
// pixels, at whatever cost: its time and memory grow with the square of the
// size. Characters the font lacks come from fontconfig's fallback fonts.
TextMask render_text_mask(const std::string& text, const TextFont& font, int pixel_size);

// A rectangle in a line of text's own pixels: x from the left edge of the
// line, y from its top, whole pixels. Wide enough for a text of any size.
using TextBox = BasicArea<std::int64_t>;

// The box around the ink of `text` drawn at `pixel_size`; empty when it has
// none. Exact for a text small enough to be drawn whole (text_drawn_whole);
// for a larger one it is measured on the text drawn smaller and scaled up, to
// within a pixel of that smaller drawing.
TextBox text_ink_box(const std::string& text, const TextFont& font, int pixel_size);

// Whether `text` at `pixel_size` is small enough to be drawn whole, so that its
// whole ink can be asked for at once and is exactly what render_text_mask draws.
bool text_drawn_whole(const std::string& text, const TextFont& font, int pixel_size);

// The ink of a line of text in colour: straight RGBA whose alpha is the
// glyphs' coverage (times the colour's alpha), and where its top-left pixel
// lies relative to the left edge and the top of the line.
struct TextInk {
    Picture picture;  // empty where no ink falls inside the clip
    std::int64_t left = 0;
    std::int64_t top = 0;
};

// Draws the part of `text` at `pixel_size` that lies inside `clip`, its glyphs
// in `colour`, except those of colour fonts (emoji), which keep their own
// colours. Whatever the size, the time and memory it takes are bounded by the
// clip's area and a fixed budget, never by the text's size: a text too large
// to draw whole has only its part inside the clip drawn, from its outlines
// (which the font engine draws up to 65535 pixels; larger sizes are that
// drawing enlarged), or, where it holds colour glyphs, enlarged from the text
// drawn within the budget. A text drawn whole comes out as render_text_mask
// draws it, with the text's colour laid in exactly.
TextInk render_text(const std::string& text, const TextFont& font, int pixel_size, Rgba colour,
                    const TextBox& clip);

}  // namespace ostrelu
