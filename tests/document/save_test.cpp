/*
 * Runs `save_image` against real files in temporary folders and checks what the disk, the message
 * box and the editor hold afterwards. The usual path is: `arranged` builds an editor with an
 * overlay pending, `scripted.save_paths` queues the dialog's answer, and the save flattens, asks
 * for the path, encodes and writes. What should be on disk is worked out by flattening a second,
 * identical editor. Disk failures are staged by swapping single functions in a `FileSteps` taken
 * from `real_file_steps`, so the rest of the save still does real work. The folder listing is
 * compared as well, because a leftover temporary file would show only there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "document/flatten.h"
#include "document/history_commands.h"
#include "document/save.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

#include "picture/windows_api.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;
using testing::gradient_picture;
using testing::ScriptedUi;
using testing::snapshot;
using Bytes = std::vector<std::uint8_t>;
using testing::write_file;

// Going through `std::u8string` makes the path constructor read the bytes as UTF-8. A plain
// `std::string` would be read in the native narrow encoding, which on Windows is usually a code
// page, and a name such as "保存先.PNG" would then point to another file.
fs::path utf8_path(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

// A file that cannot be opened gives an empty vector instead of an exception, so a missing file
// shows up as a failed comparison with the expected bytes.
Bytes read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lists the direct entries only, subfolders and links included, as UTF-8 names.
// `directory_iterator` promises no order, so the names are sorted; expected lists must be written
// in byte order, which puts "link-to-link.png" before "link.png" because '-' sorts before '.'.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u8string u = entry.path().filename().u8string();
        names.emplace_back(u.begin(), u.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A picture with a stamp waiting, so that the flatten shows in what is saved.
EditorState arranged(const Callbacks& ui) {
    // `start_afresh` leaves one step in the history, so a single flatten brings the count to two.
    // The tests below rely on that number.
    EditorState s;
    start_afresh(s, ui, gradient_picture(900, 650, true));
    s.overlays.push_back(testing::stamp_overlay(700, 500, gradient_picture(40, 30)));
    return s;
}

// What the arrangement above flattens to.
Picture flattened_arrangement() {
    // Uses an editor and a UI of its own, so the caller's counts of dialogs and boxes stay
    // untouched. The result comes from `commit_objects` itself: comparing with it shows that a
    // save writes what the flatten produces, not that the flatten draws correctly.
    ScriptedUi scripted;
    EditorState s = arranged(scripted.callbacks());
    commit_objects(s, scripted.callbacks());
    return *s.working_picture;
}

// The upper-case extension must select PNG too, and the non-ASCII name must survive both on disk
// and in the message. PNG is lossless, so the decoded file can be compared pixel for pixel.
TEST(Save, PngHoldsTheFlattenedPictureExactly) {
    testing::TempDir dir;
    const std::string path = dir.file("保存先.PNG");
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};

    save_image(s, ui);

    const Picture expected = flattened_arrangement();
    EXPECT_EQ(s.working_picture, expected);
    // One step from `start_afresh` and one from the flatten; writing the file adds none.
    EXPECT_EQ(s.history.steps().size(), 2u);
    EXPECT_TRUE(s.overlays.empty());
    EXPECT_EQ(decode_picture(path), expected);
    ASSERT_EQ(scripted.infos.size(), 1u);
    EXPECT_EQ(scripted.infos[0].first, "保存");
    EXPECT_EQ(scripted.infos[0].second, "画像を保存しました\n" + path);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"保存先.PNG"});
}

// JPEG loses detail, so decoded pixels would not equal the flattened picture. The file's bytes are
// compared with a second encoding of the same picture instead.
TEST(Save, JpegIsTheRgbOfTheFlattenedPictureAtQuality75) {
    testing::TempDir dir;
    const std::string path = dir.file("out.jpeg");
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};

    save_image(s, ui);

    const Bytes bytes = read_file(path);
    EXPECT_EQ(bytes, encode_picture(flattened_arrangement(), FileFormat::jpeg));
    // libvips reads from this buffer without copying it, so `bytes` has to outlive `back`.
    const vips::VImage back = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    EXPECT_EQ(back.bands(), 3);
    EXPECT_EQ(back.width(), 800);
    EXPECT_EQ(back.height(), 600);
    EXPECT_EQ(scripted.infos.size(), 1u);
}

TEST(Save, ReplacesAnExistingFile) {
    testing::TempDir dir;
    const std::string path = dir.file("a.png");
    // Five thousand equal bytes are not a picture, so the decode below can succeed only if the old
    // content was replaced.
    write_file(path, Bytes(5000, 7));
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    save_image(s, ui);
    EXPECT_EQ(decode_picture(path), flattened_arrangement());
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"a.png"});
}

[[noreturn]] void refuse(const char* what) {
    throw FileError(what);
}

struct FailureCase {
    // Becomes the suffix of the test's name, where GoogleTest accepts only ASCII letters, digits
    // and underscores.
    std::string name;
    std::string file;  // inside the test folder
    // A function rather than a ready `FileSteps`, so the steps are built inside the running test.
    std::function<FileSteps()> steps;
};

class SaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, KeepsTheOldFileShowsNoBoxAndKeepsTheFlattening) {
    const FailureCase& c = GetParam();
    testing::TempDir dir;
    const std::string old_file = dir.file("keep.png");
    const Bytes old_bytes = encode_picture(gradient_picture(10, 10), FileFormat::png);
    write_file(old_file, old_bytes);
    // "keep.png" aims the save at the existing file; the other names aim at a new one. In both
    // cases the old file must end up unchanged and alone in the folder.
    const std::string path = c.file == "keep.png" ? old_file : dir.file(c.file);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};

    EXPECT_ANY_THROW(save_image(s, ui, c.steps()));

    EXPECT_EQ(read_file(old_file), old_bytes);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"keep.png"});  // no temporary file left
    EXPECT_TRUE(scripted.infos.empty());
    // The flatten comes before the dialog and the write, and a failed write does not undo it: the
    // overlays stay merged and the step stays in the history.
    EXPECT_EQ(s.working_picture, flattened_arrangement());
    EXPECT_EQ(s.history.steps().size(), 2u);
    EXPECT_TRUE(s.overlays.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFailure,
    ::testing::Values(FailureCase{"folder_does_not_exist", "no-such-folder/out.png",
                                  real_file_steps},
                      FailureCase{"extension_selects_no_format", "keep.gif", real_file_steps},
                      FailureCase{"no_extension", "keep", real_file_steps},
                      FailureCase{"write_fails_half_way", "keep.png",
                                  [] {
                                      FileSteps steps = real_file_steps();
                                      // Leaves a real, truncated temporary file behind before
                                      // failing, so the cleanup has something to remove. An
                                      // encoding of 1001 bytes, for example, would leave 500 on
                                      // disk.
                                      steps.write = [](const fs::path& temporary,
                                                       std::span<const std::uint8_t> bytes) {
                                          // A full disk: part of the file is there, then the write
                                          // fails.
                                          real_file_steps().write(temporary,
                                                                  bytes.first(bytes.size() / 2));
                                          refuse("no space left on device");
                                      };
                                      return steps;
                                  }},
                      FailureCase{"rename_refused", "keep.png",
                                  [] {
                                      FileSteps steps = real_file_steps();
                                      // Here the temporary file is complete when the failure
                                      // comes, so cleanup is needed after a successful write as
                                      // well.
                                      steps.replace = [](const fs::path&, const fs::path&) {
                                          refuse("permission denied");
                                      };
                                      return steps;
                                  }}),
    [](const auto& row) { return row.param.name; });

TEST(Save, LeavesAFileMarkedReadOnly) {
    testing::TempDir dir;
    const std::string path = dir.file("locked.png");
    const Bytes old_bytes{1, 2, 3, 4};
    write_file(path, old_bytes);
    // Takes every write permission from the file but leaves the folder writable. On POSIX a rename
    // needs rights on the folder only and would replace the file regardless, so the save itself
    // has to respect the file's mode.
    fs::permissions(utf8_path(path),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#ifdef _WIN32
    // On Windows that is the file's read-only attribute.
    const DWORD attributes = GetFileAttributesW(utf8_path(path).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
#endif
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    EXPECT_THROW(save_image(s, ui), FileError);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"locked.png"});
    EXPECT_TRUE(scripted.infos.empty());
}

// Saves the arrangement to `path`, as the button does.
void save_arrangement_to(const std::string& path, const FileSteps& steps = real_file_steps()) {
    // Each call uses a fresh editor, so several saves in one test do not build on each other's
    // history or overlays.
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    save_image(s, ui, steps);
    EXPECT_EQ(scripted.infos.size(), 1u);
}

#ifndef _WIN32
TEST(Save, ThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
    testing::TempDir dir;
    fs::create_directory(dir.path / "photos");
    const std::string real = dir.file("photos/real.png");
    write_file(real, Bytes(100, 9));
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // that did not carry the permissions over would be noticed.
    fs::permissions(utf8_path(real),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative target is resolved from the folder that holds the link, not from the current
    // directory. The second link needs two hops: link-to-link.png, link.png, photos/real.png.
    fs::create_symlink("photos/real.png", dir.path / "link.png");
    fs::create_symlink("link.png", dir.path / "link-to-link.png");
    // A link to a file that does not exist yet: the file appears where it points.
    fs::create_symlink("photos/new.png", dir.path / "dangling.png");

    for (const char* name : {"link.png", "link-to-link.png", "dangling.png"}) {
        SCOPED_TRACE(name);
        save_arrangement_to(dir.file(name));
        // `symlink_status` looks at the link itself; `status` would follow it and report a regular
        // file.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path / name)));
    }
    EXPECT_EQ(fs::read_symlink(dir.path / "link.png"), fs::path("photos/real.png"));
    EXPECT_EQ(decode_picture(real), flattened_arrangement());
    EXPECT_EQ(decode_picture(dir.file("photos/new.png")), flattened_arrangement());
    EXPECT_EQ(fs::status(utf8_path(real)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir.path / "photos"), (std::vector<std::string>{"new.png", "real.png"}));
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{"dangling.png", "link-to-link.png", "link.png", "photos"}));
}

TEST(Save, KeepsTheOwnerAndGroupOfTheReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only an administrator may give a file to another user";
    testing::TempDir dir;
    const std::string path = dir.file("theirs.png");
    write_file(path, Bytes(100, 9));
    // `chown` takes bare numbers, so no such accounts need to exist. The two ids differ so that
    // swapping owner and group would be caught.
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    save_arrangement_to(path);
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 8765u);
    EXPECT_EQ(decode_picture(path), flattened_arrangement());
}
#else
// Keeps the same test names on Windows, where they are reported as skipped instead of being
// absent.
TEST(Save, ThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
    GTEST_SKIP() << "Windows: making a symbolic link needs administrator rights or developer "
                    "mode, and MinGW's std::filesystem cannot make one at all (function not "
                    "implemented)";
}

TEST(Save, KeepsTheOwnerAndGroupOfTheReplacedFile) {
    GTEST_SKIP() << "Windows: files have no POSIX owner and group";
}
#endif

// Renaming a new file over a.png would give that name a new file and leave b.png with the old
// bytes. The new picture therefore has to be written into the existing file.
TEST(Save, EveryHardLinkSeesTheNewPicture) {
    testing::TempDir dir;
    const std::string path = dir.file("a.png");
    write_file(path, Bytes(100, 9));
    fs::create_hard_link(utf8_path(path), dir.path / "b.png");
    save_arrangement_to(path);
    EXPECT_EQ(decode_picture(dir.file("b.png")), flattened_arrangement());
    EXPECT_TRUE(fs::equivalent(dir.path / "a.png", dir.path / "b.png"));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.png", "b.png"}));
}

// A folder that takes no new file holding a file that may be written: the
// file is written in place. (An administrator may create files in any
// folder; the steps below stand in for the refusal.)
TEST(Save, IntoAReadOnlyFolderWritesAWritableFileInPlace) {
    testing::TempDir dir;
    fs::create_directory(dir.path / "locked");
    const std::string path = dir.file("locked/a.png");
    write_file(path, Bytes(100000, 9));  // longer than the new file: the rest must go
    // Read and execute without write: entries can be listed and opened, but none can be created,
    // renamed or removed.
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    save_arrangement_to(path);
    // Write permission is needed again to delete the folder's contents. From here on the refusal
    // comes from the injected step alone, so this half works for an administrator too.
    fs::permissions(dir.path / "locked", fs::perms::owner_all);
    EXPECT_EQ(decode_picture(path), flattened_arrangement());
    EXPECT_EQ(names_in(dir.path / "locked"), std::vector<std::string>{"a.png"});

    FileSteps refusing = real_file_steps();
    refusing.write = [](const fs::path& temporary, std::span<const std::uint8_t>) {
        throw FileCreationRefused("cannot create " + temporary.string() + ": permission denied");
    };
    write_file(path, Bytes(100000, 9));
    save_arrangement_to(path, refusing);
    // Compares raw bytes, since a PNG decoder stops at the end of the image and would not notice a
    // tail left over from the 100000 old bytes.
    EXPECT_EQ(read_file(path), encode_picture(flattened_arrangement(), FileFormat::png));
    EXPECT_EQ(names_in(dir.path / "locked"), std::vector<std::string>{"a.png"});
    // A new file cannot be written in place.
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    // There is no file to overwrite, so the refusal must reach the caller, and no empty new.png
    // may be left behind.
    scripted.save_paths = {dir.file("locked/new.png")};
    EXPECT_THROW(save_image(s, ui, refusing), FileError);
    EXPECT_EQ(names_in(dir.path / "locked"), std::vector<std::string>{"a.png"});
}

TEST(Save, InterruptedInPlaceWritePutsTheOldBytesBack) {
    testing::TempDir dir;
    const std::string path = dir.file("a.png");
    const Bytes old_bytes = encode_picture(gradient_picture(10, 10), FileFormat::png);
    write_file(path, old_bytes);
    FileSteps steps = real_file_steps();
    // `FileCreationRefused` is what sends the save to `overwrite`; the plain `FileError` thrown by
    // `refuse` in the table above leaves the old file alone.
    steps.write = [](const fs::path& temporary, std::span<const std::uint8_t>) {
        throw FileCreationRefused("cannot create " + temporary.string() + ": permission denied");
    };
    int overwrites = 0;
    steps.overwrite = [&overwrites](const fs::path& target, std::span<const std::uint8_t> bytes) {
        // The first write stops half way, as on a full disk; the second puts the old bytes back.
        if (++overwrites == 1) {
            real_file_steps().overwrite(target, bytes.first(bytes.size() / 2));
            refuse("no space left on device");
        }
        real_file_steps().overwrite(target, bytes);
    };
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    EXPECT_THROW(save_image(s, ui, steps), FileError);
    // Exactly two calls: the new bytes, cut short, then the old ones. The restore succeeds, yet
    // the save still throws and shows no box.
    EXPECT_EQ(overwrites, 2);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"a.png"});
    EXPECT_TRUE(scripted.infos.empty());
}

// Another program still reading the file (a viewer showing it). Windows does
// not let a file that is open without delete sharing be replaced: the save
// fails and changes nothing. Elsewhere the file is replaced and the reader
// goes on reading the old bytes.
TEST(Save, OverAFileHeldOpenByAnotherProgram) {
    testing::TempDir dir;
    const std::string path = dir.file("表示中.png");
    const Bytes old_bytes{1, 2, 3, 4};
    write_file(path, old_bytes);
    std::ifstream held(utf8_path(path), std::ios::binary);
    ASSERT_TRUE(held);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
#ifdef _WIN32
    EXPECT_THROW(save_image(s, ui), FileError);
    held.close();
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_TRUE(scripted.infos.empty());
#else
    save_image(s, ui);
    // Nothing is read through `held` until the save is over. The old bytes still arrive because
    // the rename only moved the name to a new file; a write in place would have changed what this
    // stream sees.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(held), {}), old_bytes);
    held.close();
    EXPECT_EQ(decode_picture(path), flattened_arrangement());
    EXPECT_EQ(scripted.infos.size(), 1u);
#endif
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"表示中.png"});
}

TEST(Save, OverAFolderFailsAndLeavesIt) {
    testing::TempDir dir;
    const std::string path = dir.file("folder.png");
    fs::create_directory(utf8_path(path));
    // The file inside would reveal a save that emptied or replaced the folder to make room for the
    // picture.
    write_file(dir.file("folder.png/inside.txt"), Bytes{1, 2, 3});
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    EXPECT_ANY_THROW(save_image(s, ui));
    EXPECT_EQ(read_file(dir.file("folder.png/inside.txt")), (Bytes{1, 2, 3}));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"folder.png"});
    EXPECT_TRUE(scripted.infos.empty());
}

TEST(Save, CancelKeepsTheFlatteningAndItsStep) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    // An empty optional stands for a cancelled dialog. The flatten has already happened by then
    // and is kept.
    scripted.save_paths = {std::nullopt};
    save_image(s, ui);
    EXPECT_EQ(scripted.save_dialogs, 1);
    EXPECT_EQ(s.working_picture, flattened_arrangement());
    EXPECT_EQ(s.history.steps().size(), 2u);
    EXPECT_TRUE(scripted.infos.empty());
}

TEST(Save, TwicePressedRecordsTwoSteps) {
    testing::TempDir dir;
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {dir.file("a.png"), dir.file("a.png")};
    save_image(s, ui);
    save_image(s, ui);
    // One step from the start and one per press. The second press has no overlays left to merge
    // but still records a step.
    EXPECT_EQ(s.history.steps().size(), 3u);
    EXPECT_EQ(scripted.infos.size(), 2u);
}

TEST(Save, NothingHappensWithoutAWorkingPicture) {
    ScriptedUi scripted;
    EditorState s;
    save_image(s, scripted.callbacks());
    EXPECT_EQ(snapshot(s), snapshot(EditorState{}));
    EXPECT_EQ(scripted.save_dialogs, 0);
    EXPECT_EQ(scripted.draws, 0);
}

TEST(Save, FailedFlattenAsksNothingAndWritesNothing) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    // The unknown colour makes the flatten throw. The valid stamp comes before it in the list, so
    // the snapshot also shows that no partly flattened picture, lost overlay or extra step
    // remains.
    s.overlays.push_back(testing::text_overlay(50, 50, "x", 20, "no-such-colour"));
    const testing::StateSnapshot before = snapshot(s);
    scripted.save_paths = {"/nonexistent/never.png"};
    EXPECT_ANY_THROW(save_image(s, ui));
    EXPECT_EQ(snapshot(s), before);
    // The queued path is never asked for, which shows that the flatten fails before the dialog
    // opens.
    EXPECT_EQ(scripted.save_dialogs, 0);
}

}  // namespace
}  // namespace ostrelu
