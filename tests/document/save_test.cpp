#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "document/flatten.h"
#include "document/history.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;
using testing::gradient_picture;
using testing::ScriptedUi;
using Bytes = std::vector<std::uint8_t>;

fs::path utf8_path(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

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
    EditorState s;
    start_afresh(s, ui, gradient_picture(900, 650, true));
    OverlayObject stamp{"stamp", {"", {}, "", gradient_picture(40, 30)}};
    stamp.tk = stamp.content.img;
    stamp.x = 700;
    stamp.y = 500;
    s.temp_objects.push_back(stamp);
    return s;
}

// What the arrangement above flattens to.
Picture flattened_arrangement() {
    ScriptedUi scripted;
    EditorState s = arranged(scripted.callbacks());
    commit_objects(s, scripted.callbacks());
    return *s.img_display;
}

TEST(Save, PngHoldsTheFlattenedPictureExactly) {
    testing::TempDir dir;
    const std::string path = dir.file("保存先.PNG");
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};

    save_image(s, ui);

    const Picture expected = flattened_arrangement();
    EXPECT_EQ(s.img_display, expected);
    EXPECT_EQ(s.history.size(), 2u);
    EXPECT_TRUE(s.temp_objects.empty());
    EXPECT_EQ(decode_picture(path), expected);
    ASSERT_EQ(scripted.infos.size(), 1u);
    EXPECT_EQ(scripted.infos[0].first, "保存");
    EXPECT_EQ(scripted.infos[0].second, "画像を保存しました\n" + path);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"保存先.PNG"});
}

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
    const vips::VImage back = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    EXPECT_EQ(back.bands(), 3);
    EXPECT_EQ(back.width(), 800);
    EXPECT_EQ(back.height(), 600);
    EXPECT_EQ(scripted.infos.size(), 1u);
}

TEST(Save, ReplacesAnExistingFile) {
    testing::TempDir dir;
    const std::string path = dir.file("a.png");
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
    std::string name;
    std::string file;  // inside the test folder
    std::function<FileSteps()> steps;
};

class SaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, KeepsTheOldFileShowsNoBoxAndKeepsTheFlattening) {
    const FailureCase& c = GetParam();
    testing::TempDir dir;
    const std::string old_file = dir.file("keep.png");
    const Bytes old_bytes = encode_picture(gradient_picture(10, 10), FileFormat::png);
    write_file(old_file, old_bytes);
    const std::string path = c.file == "keep.png" ? old_file : dir.file(c.file);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};

    EXPECT_ANY_THROW(save_image(s, ui, c.steps()));

    EXPECT_EQ(read_file(old_file), old_bytes);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"keep.png"});  // no temporary file left
    EXPECT_TRUE(scripted.infos.empty());
    EXPECT_EQ(s.img_display, flattened_arrangement());
    EXPECT_EQ(s.history.size(), 2u);
    EXPECT_TRUE(s.temp_objects.empty());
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
    fs::permissions(utf8_path(path),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    scripted.save_paths = {path};
    EXPECT_THROW(save_image(s, ui), FileError);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"locked.png"});
    EXPECT_TRUE(scripted.infos.empty());
}

TEST(Save, OverAFolderFailsAndLeavesIt) {
    testing::TempDir dir;
    const std::string path = dir.file("folder.png");
    fs::create_directory(utf8_path(path));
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
    scripted.save_paths = {std::nullopt};
    save_image(s, ui);
    EXPECT_EQ(scripted.save_dialogs, 1);
    EXPECT_EQ(s.img_display, flattened_arrangement());
    EXPECT_EQ(s.history.size(), 2u);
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
    EXPECT_EQ(s.history.size(), 3u);
    EXPECT_EQ(scripted.infos.size(), 2u);
}

TEST(Save, NothingHappensWithoutAWorkingPicture) {
    ScriptedUi scripted;
    EditorState s;
    save_image(s, scripted.callbacks());
    EXPECT_EQ(s, EditorState{});
    EXPECT_EQ(scripted.save_dialogs, 0);
    EXPECT_EQ(scripted.draws, 0);
}

TEST(Save, FailedFlattenAsksNothingAndWritesNothing) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s = arranged(ui);
    s.temp_objects.push_back(OverlayObject{"text", {"x", {"Arial", 20}, "no-such-colour", {}}});
    const EditorState before = s;
    scripted.save_paths = {"/nonexistent/never.png"};
    EXPECT_ANY_THROW(save_image(s, ui));
    EXPECT_EQ(s, before);
    EXPECT_EQ(scripted.save_dialogs, 0);
}

}  // namespace
}  // namespace ostrelu
