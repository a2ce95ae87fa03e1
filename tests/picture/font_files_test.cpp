#include "picture/font_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "picture/file_io.h"
#include "support/fixtures.h"

#include "picture/windows_api.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;

const fs::path LIBERATION = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const fs::path IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

TEST(TextFont, FamilyIsReadFromTheFile) {
    if (!fs::exists(LIBERATION) || !fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "fonts-liberation or fonts-ipafont-gothic missing";
    EXPECT_EQ(font_family_of(LIBERATION.string()), "Liberation Sans");
    EXPECT_EQ(font_family_of(IPA_GOTHIC.string()), "IPAGothic");
    testing::TempDir dir;
    std::ofstream(dir.path / "fake.ttf") << "not a font at all";
    EXPECT_EQ(font_family_of(dir.file("fake.ttf")), std::nullopt);
    EXPECT_EQ(font_family_of(dir.file("missing.ttf")), std::nullopt);
}

TEST(TextFont, ArialIsFoundByNameWhateverItsCaseInFolderOrder) {
    if (!fs::exists(LIBERATION) || !fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "fonts-liberation or fonts-ipafont-gothic missing";
    testing::TempDir first, second;
    fs::create_directories(first.path / "deep" / "er");
    fs::copy_file(LIBERATION, first.path / "deep" / "er" / "ARIAL.TTF");
    fs::copy_file(IPA_GOTHIC, second.path / "arial.ttf");
    fs::copy_file(IPA_GOTHIC, second.path / "arialbd.ttf");

    const auto found = font_file_in({first.path, second.path});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->family, "Liberation Sans");
    EXPECT_EQ(fs::path(found->file).filename(), "ARIAL.TTF");
    EXPECT_EQ(font_file_in({second.path, first.path})->family, "IPAGothic");

    // A file of that name that is no font is passed over.
    testing::TempDir broken;
    std::ofstream(broken.path / "Arial.ttf") << "junk";
    EXPECT_EQ(font_file_in({broken.path, first.path})->family, "Liberation Sans");
    EXPECT_EQ(font_file_in({broken.path, broken.path / "none"}), std::nullopt);
}

// Folders made a while ago, as a system's font folders are: times taken
// within the file system's tick of a change prove nothing.
void age(const std::vector<fs::path>& folders) {
#ifdef _WIN32
    // MinGW's std::filesystem cannot set a folder's time (it opens no folder).
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= 36'000'000'000ULL;  // an hour, in 100 ns
    const FILETIME earlier{time.LowPart, time.HighPart};
    for (const fs::path& folder : folders) {
        const HANDLE handle =
            CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &earlier));
        CloseHandle(handle);
    }
#else
    const fs::file_time_type earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& folder : folders) fs::last_write_time(folder, earlier);
#endif
}

// A look-up that found nothing is not made again at the next redraw, only
// once a font may have come: a file added in a folder under those searched,
// however deep, or other folders asked for.
TEST(TextFont, AFailedLookUpIsRememberedUntilTheFontsChange) {
    if (!fs::exists(LIBERATION)) GTEST_SKIP() << "fonts-liberation missing";
    testing::TempDir fonts, other;
    const fs::path deep = fonts.path / "truetype" / "ms";
    fs::create_directories(deep);
    age({fonts.path, fonts.path / "truetype", deep, other.path});
    int look_ups = 0;
    FontMemory memory([&](const std::vector<fs::path>& folders) {
        ++look_ups;
        if (auto font = font_file_in(folders)) return *font;
        throw FontError("no arial.ttf");
    });
    const std::vector<fs::path> folders{fonts.path, fonts.path / "missing"};

    EXPECT_THROW(memory.find(folders), FontError);
    EXPECT_THROW(memory.find(folders), FontError);
    EXPECT_EQ(look_ups, 1);

    fs::copy_file(LIBERATION, deep / "arial.ttf");
    EXPECT_EQ(memory.find(folders).family, "Liberation Sans");
    EXPECT_EQ(memory.find(folders).family, "Liberation Sans");
    EXPECT_EQ(look_ups, 2);

    EXPECT_THROW(memory.find({other.path}), FontError);
    EXPECT_EQ(look_ups, 3);
}

// A folder that appears where none was, or goes, changes the times; times
// taken just after a change are not trusted.
TEST(TextFont, FolderTimesSeeFoldersComeAndGo) {
    testing::TempDir fonts;
    age({fonts.path});
    const std::vector<fs::path> roots{fonts.path / "later"};
    const FontFolderTimes before = font_folder_times(roots);
    EXPECT_TRUE(unchanged(before));
    fs::create_directories(fonts.path / "later" / "deep");
    EXPECT_FALSE(unchanged(before));
    EXPECT_FALSE(unchanged(font_folder_times(roots)));  // just made
    age({fonts.path / "later", fonts.path / "later" / "deep"});
    const FontFolderTimes made = font_folder_times(roots);
    EXPECT_EQ(made.folders.size(), 2u);
    EXPECT_TRUE(unchanged(made));
    fs::remove(fonts.path / "later" / "deep");
    EXPECT_FALSE(unchanged(made));
}

#ifdef _WIN32

fs::path windows_folder() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"WINDIR", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? fs::path(buffer) : fs::path(L"C:\\Windows");
}

TEST(TextFont, OnWindowsArialComesFromTheFontFolderOfWindir) {
    const fs::path fonts = windows_folder() / L"Fonts";
    ASSERT_FALSE(system_font_folders().empty());
    EXPECT_TRUE(fs::equivalent(system_font_folders().front(), fonts));
    const TextFont font = find_text_font();
    EXPECT_TRUE(fs::equivalent(path_from_utf8(font.file), fonts / L"arial.ttf")) << font.file;
    EXPECT_TRUE(font.family == "Arial" || font.family == "Liberation Sans") << font.family;

    // Another %WINDIR% (a Japanese name, too) is followed, not a fixed C:\Windows.
    testing::TempDir elsewhere;
    const fs::path windows = elsewhere.path / L"\u30a6\u30a3\u30f3\u30c9\u30a6\u30ba";
    fs::create_directories(windows / L"Fonts");
    fs::copy_file(fonts / L"arial.ttf", windows / L"Fonts" / L"ARIAL.TTF");
    {
        testing::ScopedVariable windir("WINDIR", windows);
        EXPECT_TRUE(fs::equivalent(path_from_utf8(find_text_font().file),
                                   windows / L"Fonts" / L"ARIAL.TTF"));
    }
    EXPECT_TRUE(fs::equivalent(path_from_utf8(find_text_font().file), fonts / L"arial.ttf"));
}

TEST(TextFont, OnWindowsWithoutArialThereIsNoTextFont) {
    // Windows always has Arial; where it is gone, no other face stands in.
    testing::TempDir empty;
    fs::create_directories(empty.path / L"Fonts");
    {
        testing::ScopedVariable windir("WINDIR", empty.path);
        testing::ScopedVariable local("LOCALAPPDATA", empty.path);
        EXPECT_THROW(find_text_font(), FontError);
    }
    EXPECT_NO_THROW(find_text_font());
}

#endif

}  // namespace
}  // namespace ostrelu
