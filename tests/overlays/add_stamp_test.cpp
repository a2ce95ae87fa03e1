/*
 * Follows add_stamp from the file dialog to the overlay list, with the dialog's answers queued in
 * scripted.open_paths. A decoded file becomes one overlay at the default placement, a cancelled
 * dialog adds nothing, and a file that cannot be used throws DecodeError and leaves the state as
 * it was. Where a picture is open, one of the counted draws comes from start_afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/history_commands.h"
#include "overlays/add.h"
#include "picture/codec.h"
#include "picture/file_io.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::ScriptedUi;
using testing::snapshot;
using testing::TempDir;
using testing::write_file;

TEST(AddStamp, LaysTheDecodedPictureAtItsOwnSize) {
    TempDir dir;
    const Picture stamp = testing::gradient_picture(37, 21, true);
    const std::string path = testing::picture_file(dir, "スタンプ.png", stamp);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    scripted.open_paths = {path};

    add_stamp(s, ui);

    ASSERT_EQ(s.overlays.size(), 1u);
    const Overlay& o = s.overlays[0];
    ASSERT_TRUE(std::holds_alternative<Stamp>(o.kind));
    EXPECT_EQ(std::get<Stamp>(o.kind).picture, stamp);
    EXPECT_EQ(o.placement.position, (Point{50, 50}));
    EXPECT_EQ(o.placement.angle, 0);
    EXPECT_EQ(o.placement.scale, 1.0);
    EXPECT_EQ(scripted.draws, 2);  // the new overlay is drawn
    // The single step is the opening of the picture; adding a stamp is not recorded in the
    // history.
    EXPECT_EQ(s.history.steps().size(), 1u);
}

TEST(AddStamp, BeforeAnyPictureIsKeptUnseen) {
    TempDir dir;
    ScriptedUi scripted;
    scripted.open_paths = {testing::picture_file(dir, "s.png", testing::gradient_picture(4, 3))};
    EditorState s;

    add_stamp(s, scripted.callbacks());

    ASSERT_EQ(s.overlays.size(), 1u);
    // The overlay is stored, but without a picture there is nothing to draw it on.
    EXPECT_EQ(scripted.draws, 0);
}

TEST(AddStamp, CancelledDialogAddsNothing) {
    ScriptedUi scripted;
    // An empty optional stands for a dialog closed without a choice.
    scripted.open_paths = {std::nullopt};
    EditorState s;

    add_stamp(s, scripted.callbacks());

    EXPECT_EQ(scripted.open_dialogs, 1);
    EXPECT_TRUE(s.overlays.empty());
}

TEST(AddStamp, FileThatCannotBeDecodedAddsNothing) {
    TempDir dir;
    const std::vector<std::uint8_t> png =
        encode_picture(testing::gradient_picture(64, 64), FileFormat::png);
    write_file(dir.file("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // Half of a real PNG covers data that starts well and then breaks off, unlike text.png, which
    // is no picture from its first byte. missing.png is never written, and must fail with the same
    // exception.
    write_file(dir.file("cut.png"), testing::cut_short(png, png.size() / 2));
    for (const std::string name : {"text.png", "cut.png", "missing.png"}) {
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s;
        start_afresh(s, ui, solid_picture(10, 10, {0, 0, 0, 255}));
        // With one overlay already present, the snapshot also shows that a failed add keeps the
        // existing ones.
        s.overlays.push_back({});
        const testing::StateSnapshot before = snapshot(s);
        scripted.open_paths = {dir.file(name)};

        EXPECT_THROW(add_stamp(s, ui), DecodeError) << name;

        EXPECT_EQ(snapshot(s), before) << name;
        EXPECT_EQ(scripted.draws, 1) << name;
    }
}

TEST(AddStamp, FileLargerThanAnyPictureAddsNothingAndIsNotRead) {
    TempDir dir;
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(10, 10, {0, 0, 0, 255}));
    const testing::StateSnapshot before = snapshot(s);
    // 6 << 30 is 6442450944, more than 32 bits can hold, so the shift is done in uint64_t.
    scripted.open_paths = {testing::huge_picture_file(dir, "動画.png", std::uint64_t{6} << 30)};

    EXPECT_THROW(add_stamp(s, ui), DecodeError);

    EXPECT_EQ(snapshot(s), before);
}

}  // namespace
}  // namespace ostrelu
