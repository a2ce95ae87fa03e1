#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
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
// cannot be had either.
TextFont find_text_font();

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

// Draws `text` (plain text, not markup) anti-aliased at `pixel_size` pixels.
// Characters the font lacks come from fontconfig's fallback fonts.
TextMask render_text_mask(const std::string& text, const TextFont& font, int pixel_size);

// The ink of a line of text in colour: straight RGBA whose alpha is the
// glyphs' coverage (times the colour's alpha), and where its top-left pixel
// lies relative to the left edge and the top of the line.
struct TextInk {
    Picture picture;  // empty where the text has no ink
    int left = 0;
    int top = 0;
};

// Draws `text` like render_text_mask, its glyphs in `colour`, except those of
// colour fonts (emoji), which keep their own colours.
TextInk render_text(const std::string& text, const TextFont& font, int pixel_size, Rgba colour);

}  // namespace ostrelu
