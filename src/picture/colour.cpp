#include "picture/colour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glib.h>

namespace ostrelu {

namespace {

struct NamedColour {
    std::string_view name;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

constexpr NamedColour X11_COLOURS[] = {
#include "picture/colour_names.inc"
};

// The colour words a Japanese user is likely to type, each mapped to the X11
// name closest to what the word means. Kanji, hiragana and katakana loanwords.
struct JapaneseColour {
    std::string_view word;
    std::string_view x11_name;
};

constexpr JapaneseColour JAPANESE_COLOURS[] = {
    {"赤", "red"},
    {"赤色", "red"},
    {"あか", "red"},
    {"レッド", "red"},
    {"青", "blue"},
    {"青色", "blue"},
    {"あお", "blue"},
    {"ブルー", "blue"},
    {"緑", "green"},
    {"緑色", "green"},
    {"みどり", "green"},
    {"グリーン", "green"},
    {"黒", "black"},
    {"黒色", "black"},
    {"くろ", "black"},
    {"ブラック", "black"},
    {"白", "white"},
    {"白色", "white"},
    {"しろ", "white"},
    {"ホワイト", "white"},
    {"黄", "yellow"},
    {"黄色", "yellow"},
    {"きいろ", "yellow"},
    {"イエロー", "yellow"},
    {"紫", "purple"},
    {"紫色", "purple"},
    {"むらさき", "purple"},
    {"パープル", "purple"},
    {"橙", "orange"},
    {"橙色", "orange"},
    {"だいだい", "orange"},
    {"オレンジ", "orange"},
    {"オレンジ色", "orange"},
    {"桃", "pink"},
    {"桃色", "pink"},
    {"もも", "pink"},
    {"ももいろ", "pink"},
    {"ピンク", "pink"},
    {"ピンク色", "pink"},
    {"灰", "gray"},
    {"灰色", "gray"},
    {"はいいろ", "gray"},
    {"グレー", "gray"},
    {"グレイ", "gray"},
    {"鼠色", "gray"},
    {"ねずみいろ", "gray"},
    // Japanese 茶色 is a dark brown; X11 "brown" is nearly a brick red.
    {"茶", "saddle brown"},
    {"茶色", "saddle brown"},
    {"ちゃいろ", "saddle brown"},
    {"ブラウン", "saddle brown"},
    {"水色", "light blue"},
    {"みずいろ", "light blue"},
    {"空色", "sky blue"},
    {"そらいろ", "sky blue"},
    {"紺", "navy"},
    {"紺色", "navy"},
    {"ネイビー", "navy"},
    {"黄緑", "yellow green"},
    {"きみどり", "yellow green"},
    {"金", "gold"},
    {"金色", "gold"},
    {"ゴールド", "gold"},
    // X11 has no silver; gray75 is the usual stand-in.
    {"銀", "gray75"},
    {"銀色", "gray75"},
    {"シルバー", "gray75"},
    {"シアン", "cyan"},
    {"マゼンタ", "magenta"},
};

// Unicode's compatibility forms become their plain twins (NFKC): full-width
// letters, digits and signs their ASCII ones and the ideographic space a plain
// space, so "ｒｅｄ" or "＃ｆ００" typed with an IME still works. Text that is not
// UTF-8, or holds a zero byte (where GLib would stop reading), names no colour.
std::optional<std::string> fold_compatibility_forms(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::unique_ptr<gchar, decltype(&g_free)> folded(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFKC), &g_free);
    if (!folded) return std::nullopt;
    return std::string(folded.get());
}

// The lookup key of a name: ASCII lower case, every space and tab dropped.
std::string name_key(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

std::optional<Rgba> x11_colour(std::string_view key) {
    const auto* end = std::end(X11_COLOURS);
    const auto* found = std::lower_bound(
        std::begin(X11_COLOURS), end, key,
        [](const NamedColour& entry, std::string_view k) { return entry.name < k; });
    if (found == end || found->name != key) return std::nullopt;
    return Rgba{found->r, found->g, found->b, 255};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rgb", "#rrggbb", "#rrrgggbbb" and "#rrrrggggbbbb". One digit per channel is
// spread over the full range (f -> 255); longer forms keep their top 8 bits.
std::optional<Rgba> hex_colour(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 9 && digits.size() != 12)
        return std::nullopt;
    const std::size_t per_channel = digits.size() / 3;
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t c = 0; c < 3; ++c) {
        unsigned value = 0;
        for (std::size_t k = 0; k < per_channel; ++k) {
            const int d = hex_digit(digits[c * per_channel + k]);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
        }
        if (per_channel == 1)
            value *= 17;
        else
            value >>= 4 * (per_channel - 2);
        channels[c] = static_cast<std::uint8_t>(value);
    }
    return Rgba{channels[0], channels[1], channels[2], 255};
}

}  // namespace

std::optional<Rgba> parse_colour(std::string_view text) {
    const std::optional<std::string> normalised = fold_compatibility_forms(text);
    if (!normalised) return std::nullopt;
    const std::string& folded = *normalised;
    const std::string_view blanks = " \t\r\n";
    const std::size_t first = folded.find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    const std::string_view trimmed =
        std::string_view(folded).substr(first, folded.find_last_not_of(blanks) - first + 1);

    if (trimmed.front() == '#') return hex_colour(trimmed.substr(1));

    const std::string key = name_key(trimmed);
    if (auto colour = x11_colour(key)) return colour;
    for (const JapaneseColour& entry : JAPANESE_COLOURS)
        if (entry.word == key) return x11_colour(name_key(entry.x11_name));
    return std::nullopt;
}

}  // namespace ostrelu
