/*
 * Drives open_image with scripted dialog answers and checks what it leaves behind in the editor
 * state. A successful open replaces the pictures, history, overlays and offset and draws once. A
 * cancelled dialog or a DecodeError must leave the state snapshot and the draw count as they were.
 * The tests of both kinds therefore start from busy_state, so that a part wrongly kept or wrongly
 * cleared shows up, and take their readings just before the call.
 */
#include "document/open.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "document/history_commands.h"
#include "document/view.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::busy_state;
using testing::cut_short;
using testing::gradient_picture;
using testing::ScriptedUi;
using testing::snapshot;
using Bytes = std::vector<std::uint8_t>;
using testing::write_file;

TEST(Open, StartsAfreshOnTheDecodedPicture) {
    testing::TempDir dir;
    const Picture picture = gradient_picture(31, 17, true);
    const std::string path = dir.file("海辺の写真/夏.png");
    // A u8 literal is read as UTF-8 by std::filesystem::path on every platform, while a plain char
    // string is read in the platform's native narrow encoding.
    std::filesystem::create_directory(dir.path / std::filesystem::path(u8"海辺の写真"));
    write_file(path, encode_picture(picture, FileFormat::png));
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = busy_state(ui);
    // Unlike the overlays and the offset, the gesture must survive the open, so its value is kept
    // for comparison.
    const Gesture drag = s.gesture;
    scripted.open_paths = {path};
    const int draws = scripted.draws;

    open_image(s, ui);

    EXPECT_EQ(s.base_picture, picture);
    EXPECT_EQ(s.working_picture, picture);
    // Stops the test unless there is exactly one step, because the next line indexes it.
    ASSERT_EQ(s.history.steps().size(), 1u);
    EXPECT_EQ(picture_of(s.history.steps()[0]), picture);
    EXPECT_TRUE(s.history.redo_steps().empty());
    EXPECT_EQ(picture_of(*s.history.last()), picture);
    EXPECT_TRUE(s.overlays.empty());
    EXPECT_EQ(s.picture_offset, (Point{0, 0}));
    EXPECT_EQ(s.gesture, drag);
    EXPECT_EQ(scripted.draws, draws + 1);
    EXPECT_EQ(*scripted.display.copy_of(*s.working_picture),
              picture);  // small enough to be shown at its own size

    // The new picture is the only step, with nothing before it to return to, so an undo followed
    // by a redo must end in the very state the open left.
    const testing::StateSnapshot opened = snapshot(s);
    undo(s, ui);
    redo(s, ui);
    EXPECT_EQ(snapshot(s), opened);
}

// The display copy is reduced from the rows as they are decoded; it must be the
// one a redraw would make from the whole picture, for either screen scale and
// with transparency weighting the averages.
TEST(Open, TheDisplayCopyMadeWhileDecodingIsTheWholePictureReduced) {
    testing::TempDir dir;
    // Both sides are odd, so halving either one leaves a remainder and the reduction has to deal
    // with uneven edges.
    const Picture picture = gradient_picture(2501, 1903, true);
    for (const FileFormat format : {FileFormat::png, FileFormat::jpeg}) {
        const std::string path = dir.file(format == FileFormat::png ? "big.png" : "big.jpg");
        write_file(path, encode_picture(picture, format));
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(path + " at scale " + std::to_string(scale));
            ScriptedUi scripted;
            const Callbacks ui = scripted.callbacks();
            EditorState s;
            // The scale has to be set before the open, since the display copy is made during the
            // decode.
            scripted.display.set_scale(scale);
            scripted.open_paths = {path};
            open_image(s, ui);
            ASSERT_TRUE(s.working_picture);
            const Picture* copy = scripted.display.copy_of(*s.working_picture);
            ASSERT_TRUE(copy);
            // The expected copy is reduced from the picture as decoded, not from the source: JPEG
            // is lossy and carries no transparency, so its pixels differ from the gradient's.
            const Picture expected = display_copy(*s.working_picture, {.scale = scale});
            // Makes sure a reduction took place at both scales; a picture shown at full size would
            // not test it.
            EXPECT_LT(copy->width, picture.width);
            EXPECT_EQ(*copy, expected);
        }
    }
}

TEST(Open, CancelChangesNothing) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = busy_state(ui);
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;
    // An empty answer stands for a cancelled dialog. The dialog count below proves that the
    // question was asked, so the unchanged state is not the result of an open that never began.
    scripted.open_paths = {std::nullopt};
    open_image(s, ui);
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);
    EXPECT_EQ(scripted.open_dialogs, 1);
}

// A file larger than any picture the editor opens, a video named .jpg say, is
// refused by its size before any of it is read: no memory goes to it.
TEST(Open, FileLargerThanAnyPictureIsRefusedUnread) {
    testing::TempDir dir;
    // One byte over the limit tests the boundary. The second size is 6442450944 bytes, which needs
    // more than 32 bits: cut to 32 it would read as 2147483648. The operand is made 64-bit before
    // the shift for the same reason.
    for (const std::uint64_t size : {MAX_PICTURE_FILE_BYTES + 1, std::uint64_t{6} << 30}) {
        const std::string path = testing::huge_picture_file(dir, "動画.jpg", size);
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s = busy_state(ui);
        const testing::StateSnapshot before = snapshot(s);
        const int draws = scripted.draws;
        scripted.open_paths = {path};

        // Caught by hand because the message matters: it tells a refusal by size from any other
        // DecodeError. ADD_FAILURE does not end the test, so the state is still compared if the
        // open succeeds.
        try {
            open_image(s, ui);
            ADD_FAILURE() << "a file of " << size << " bytes was opened";
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("larger than any picture"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(snapshot(s), before);
        EXPECT_EQ(scripted.draws, draws);
    }
}

// Takes the rows of a picture as they are handed over, and counts them.
struct RowCount final : RowSink {
    // Makes each row its own band: a height of 3 gives the edges 0, 1, 2, 3. The returned span
    // points into the member, so edges must not be resized while the decoder uses it. Resetting
    // rows starts a fresh count for each decode.
    std::span<const int> band_edges(Size size) override {
        edges.resize(static_cast<std::size_t>(size.height) + 1);
        std::iota(edges.begin(), edges.end(), 0);
        rows = 0;
        return edges;
    }
    // Takes bands from first up to but not including end, so bands 2 to 5 add 5 - 2 = 3 rows. The
    // end may equal the height, which is why edges has one entry more than there are rows. Needs
    // band_edges to have run first.
    void take_bands(const std::uint8_t*, int first, int end) override {
        rows += edges[static_cast<std::size_t>(end)] - edges[static_cast<std::size_t>(first)];
    }
    void finish(const Picture&) override {}

    std::vector<int> edges;
    int rows = 0;
};

// Damage deep in a file's pixel data stops the decode on libvips' thread
// part-way through the rows, after the canvas's copy has been given some of
// them: the open ends on our side with the state as it was, and the next open
// works.
TEST(Open, FileFailingPartWayThroughItsRowsLeavesTheStateAsItWas) {
    testing::TempDir dir;
    const Picture picture = gradient_picture(1500, 1100);
    const Bytes damaged = testing::png_damaged_from(encode_picture(picture, FileFormat::png), 0.75);
    RowCount decoded;
    // Decodes directly with the counting sink first, to prove that this damage strikes after some
    // of the 1100 rows but before the last. Otherwise a failure in the header would satisfy the
    // test without reaching the case it is about.
    EXPECT_THROW(decode_picture_bytes(damaged.data(), damaged.size(), "damaged", &decoded),
                 DecodeError);
    ASSERT_GT(decoded.rows, 0) << "the decode failed before its first rows";
    ASSERT_LT(decoded.rows, picture.height);
    const std::string damaged_path = dir.file("傷のある写真.png");
    write_file(damaged_path, damaged);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = busy_state(ui);
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;
    // The answers are used in order: the damaged file for the first open, the sound one for the
    // second. Both opens share one state and one ui, so anything left over from the failure would
    // affect the second.
    scripted.open_paths = {damaged_path, testing::picture_file(dir, "大きな写真.png", picture)};

    EXPECT_THROW(open_image(s, ui), DecodeError);
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);

    open_image(s, ui);
    EXPECT_EQ(s.working_picture, picture);
}

Bytes png_of(int w, int h) {
    return encode_picture(gradient_picture(w, h), FileFormat::png);
}

// A real PNG whose header claims 100000 × 100000 pixels, checksum and all.
Bytes huge_png() {
    Bytes b = png_of(8, 8);
    // A PNG has an 8-byte signature, then the header chunk's 4-byte length and 4-byte type, so the
    // width starts at byte 16 and the height at byte 20.
    testing::put_big_endian(b, 16, 100000);  // width
    testing::put_big_endian(b, 20, 100000);  // height
    // The chunk starts at byte 8. Its checksum covers the width and height, so it is renewed after
    // both are written; otherwise the file could be rejected for the checksum instead of its size.
    testing::reseal_png_chunk(b, 8);
    return b;
}

struct BadFileCase {
    // Serves as both the file name and the test's name suffix, so it must be unique and hold only
    // letters, digits and underscores.
    std::string name;
    std::function<std::optional<Bytes>()> file;  // nothing: no file at all
};

class OpenBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(OpenBadFile, LeavesTheWholeStateAsItWas) {
    testing::TempDir dir;
    const std::string path = dir.file(GetParam().name + ".png");
    // Nothing and empty are different cases: std::nullopt writes no file, while an empty Bytes
    // still writes one of zero length.
    if (auto bytes = GetParam().file()) write_file(path, *bytes);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = busy_state(ui);
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;
    scripted.open_paths = {path};

    EXPECT_THROW(open_image(s, ui), DecodeError);
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenBadFile,
    ::testing::Values(BadFileCase{"missing", [] { return std::nullopt; }},
                      BadFileCase{"empty", [] { return Bytes{}; }},
                      BadFileCase{"text",
                                  [] {
                                      const std::string words = "これは画像ではありません\n";
                                      return Bytes(words.begin(), words.end());
                                  }},
                      BadFileCase{"random",
                                  [] {
                                      // The fixed seed and the generator's standardised sequence
                                      // give the same bytes on every run and platform.
                                      std::mt19937 random(11);
                                      Bytes b(2048);
                                      for (auto& v : b) v = static_cast<std::uint8_t>(random());
                                      return b;
                                  }},
                      BadFileCase{"truncated_png", [] { return cut_short(png_of(64, 64), 400); }},
                      BadFileCase{"truncated_jpeg",
                                  [] {
                                      const Bytes b = encode_picture(gradient_picture(64, 64),
                                                                     FileFormat::jpeg);
                                      // Multiplying before dividing matters in integers: 900 bytes
                                      // give 600, whereas 2 / 3 alone would be 0.
                                      return cut_short(b, b.size() * 2 / 3);
                                  }},
                      BadFileCase{"declares_100000_squared", [] { return huge_png(); }}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace ostrelu
