/*
 * Builds an editor state with much in it, copies states into comparable values and prints those
 * values for failed comparisons. A test takes a snapshot before and after a command and compares
 * the two; on a difference GoogleTest calls PrintTo, which works down through the small print
 * helpers. The helpers write to the stream they are given and keep nothing themselves.
 */
#include "support/states.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "document/history_commands.h"
#include "document/view.h"
#include "support/fixtures.h"
#include "support/history_internals.h"
#include "support/overlays.h"

namespace ostrelu::testing {

EditorState busy_state(const Callbacks& ui) {
    EditorState s;
    // The three pictures differ in size, so a mix-up shows at once in the printed state. The undo
    // has to follow both commits: it leaves the 3 × 8 picture as the step to redo.
    start_afresh(s, ui, gradient_picture(7, 5));
    commit_edit(s, ui, {gradient_picture(6, 4, true)});
    commit_edit(s, ui, {gradient_picture(3, 8)});
    undo(s, ui);
    s.picture_offset = {3, -2};
    s.overlays.push_back(text_overlay(50, 50, "こんにちは"));
    s.overlays.push_back(
        scaled_turned(stamp_overlay(120, 50, gradient_picture(2, 3, true)), 1.5, 0));
    // Index 1 is the stamp, pushed second; pushing the overlays in another order would put the
    // gesture on the text. The pointer is 10 pixels right of and below the stamp's position.
    s.gesture = {HeldOverlay{1}, {130, 60}, GestureMode::scale};
    // Drawn last, since the fields above are set directly and not through a command.
    update_canvas(s, ui);
    return s;
}

// Filled by position: working, base and last have the same type in the snapshot, so swapping two
// of them would still compile.
HistorySnapshot snapshot(const History& history) {
    return {history.steps(), history.redo_steps(), history.working(),
            history.base(),  history.last(),       HistoryInternals::cache(history)};
}

StateSnapshot snapshot(const EditorState& s) {
    return {s.base_picture,   s.working_picture, snapshot(s.history),
            s.picture_offset, s.overlays,        s.gesture};
}

namespace {

// FNV-1a of the pixels: pictures that print alike are alike.
std::uint32_t checksum(const Picture& p) {
    // Unsigned arithmetic wraps at 32 bits, as FNV-1a needs. A picture without data keeps the
    // starting value and prints as #811c9dc5.
    std::uint32_t hash = 2166136261u;
    if (p.data())
        for (std::size_t i = 0; i < p.byte_size(); ++i) hash = (hash ^ p.data()[i]) * 16777619u;
    return hash;
}

// The size stands beside the checksum because the checksum covers the bytes alone: the same bytes
// laid out as 2 × 3 or 3 × 2 give one value. Without the return to std::dec, later coordinates on
// this stream would print in hexadecimal.
void print_picture(std::ostream& out, const Picture& p) {
    out << p.width << "x" << p.height << " #" << std::hex << checksum(p) << std::dec;
}

void print_picture(std::ostream& out, const std::optional<Picture>& p) {
    if (p)
        print_picture(out, *p);
    else
        out << "none";
}

// "empty" is a step without a node, whereas "none" in the overload below means that there is no
// step at all.
void print_step(std::ostream& out, const Step& step) {
    if (!step.node) {
        out << "empty";
        return;
    }
    out << step.node.get() << " " << step.node->width << "x" << step.node->height;
}

void print_step(std::ostream& out, const std::optional<Step>& step) {
    if (step)
        print_step(out, *step);
    else
        out << "none";
}

void print_steps(std::ostream& out, const std::vector<Step>& steps) {
    out << "[";
    // Empty before the first step and a comma afterwards, so no steps print as "[]" and two as
    // "[a, b]".
    std::string_view between;
    for (const Step& step : steps) {
        out << between;
        print_step(out, step);
        between = ", ";
    }
    out << "]";
}

void print_overlay(std::ostream& out, const Overlay& overlay) {
    if (const auto* text = std::get_if<Text>(&overlay.kind))
        out << "text \"" << text->text << "\" " << text->font.family << " " << text->font.size
            << " " << text->colour;
    else if (const auto* stamp = std::get_if<Stamp>(&overlay.kind)) {
        out << "stamp ";
        print_picture(out, stamp->picture);
    }
    const Placement& at = overlay.placement;
    out << " at (" << at.position.x << ", " << at.position.y << ") angle " << at.angle << " scale "
        << at.scale;
}

// With no default label, a compiler that warns about unhandled enumerators can point out a mode
// added later. The "?" is reached only by a value outside the listed ones.
const char* mode_name(GestureMode mode) {
    switch (mode) {
        case GestureMode::none:
            return "none";
        case GestureMode::move:
            return "move";
        case GestureMode::scale:
            return "scale";
        case GestureMode::rotate:
            return "rotate";
    }
    return "?";
}

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the snapshot types.
void PrintTo(const HistorySnapshot& history, std::ostream* out) {
    *out << "steps ";
    print_steps(*out, history.steps);
    *out << ", redo ";
    print_steps(*out, history.redo_steps);
    *out << ", working ";
    print_step(*out, history.working);
    *out << ", base ";
    print_step(*out, history.base);
    *out << ", last ";
    print_step(*out, history.last);
    *out << ", cache " << history.cache.get();
}

// A field added to StateSnapshot must be printed here too, or two unequal states could print
// exactly alike.
void PrintTo(const StateSnapshot& s, std::ostream* out) {
    *out << "\n  base picture ";
    print_picture(*out, s.base_picture);
    *out << ", working picture ";
    print_picture(*out, s.working_picture);
    *out << "\n  history: ";
    PrintTo(s.history, out);
    *out << "\n  picture offset (" << s.picture_offset.x << ", " << s.picture_offset.y << ")";
    *out << "\n  overlays:";
    if (s.overlays.empty()) *out << " none";
    for (const Overlay& overlay : s.overlays) {
        *out << "\n    ";
        print_overlay(*out, overlay);
    }
    *out << "\n  gesture: ";
    // The alternative is tested before std::get, which throws on the wrong one. The index counts
    // from 0, so the busy state's stamp prints as "overlay 1".
    if (std::holds_alternative<HeldOverlay>(s.gesture.item))
        *out << "overlay " << std::get<HeldOverlay>(s.gesture.item).index;
    else if (std::holds_alternative<HeldPicture>(s.gesture.item))
        *out << "picture";
    else
        *out << "nothing";
    *out << " held, pointer at (" << s.gesture.pointer.x << ", " << s.gesture.pointer.y
         << "), mode " << mode_name(s.gesture.mode);
}

}  // namespace ostrelu::testing
