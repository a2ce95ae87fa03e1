#include "overlays/add.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "document/view.h"
#include "picture/codec.h"
#include "picture/colour.h"

namespace ostrelu {

namespace {

// Asks until the answer names a colour both the canvas and flattening know. An
// unknown one comes back as the starting value, so that the user can correct
// what was typed, and the prompt says that it was not understood.
std::optional<std::string> ask_colour(const Callbacks& ui) {
    if (!ui.ask_text) return std::nullopt;
    std::string initial = "red";
    const char* prompt = "文字色を入力";
    while (true) {
        std::optional<std::string> answer = ui.ask_text("色", prompt, initial);
        if (!answer || parse_colour(*answer)) return answer;
        initial = std::move(*answer);
        prompt = "色が分かりません。文字色を入力";
    }
}

}  // namespace

void add_text(EditorState& s, const Callbacks& ui) {
    if (!ui.ask_text) return;
    std::optional<std::string> text = ui.ask_text("文字追加", "文字を入力", "");
    if (!text || text->empty()) return;

    if (!ui.ask_integer) return;
    // Any whole number from 1 up: a text of any size is drawn, only the part
    // that falls on the canvas or the flattened picture.
    const std::optional<int> size =
        ui.ask_integer("サイズ", "文字サイズを入力", 30, 1, std::numeric_limits<int>::max());
    // The dialog enforces the bound; a size below it never reaches the overlay.
    if (!size || *size < 1) return;

    std::optional<std::string> colour = ask_colour(ui);
    if (!colour) return;

    s.overlays.push_back({Text{std::move(*text), Font{"Arial", *size}, std::move(*colour)}, {}});
    update_canvas(s, ui);
}

void add_stamp(EditorState& s, const Callbacks& ui) {
    if (!ui.choose_open_path) return;
    const std::optional<std::string> path = ui.choose_open_path();
    if (!path) return;
    s.history.pause_making_ahead();
    // Decoding throws before anything is added.
    Picture stamp = decode_picture(*path);
    s.overlays.push_back({Stamp{std::move(stamp)}, {}});
    update_canvas(s, ui);
}

}  // namespace ostrelu
