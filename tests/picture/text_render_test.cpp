#include "picture/text_render.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fixtures.h"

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

}  // namespace
}  // namespace ostrelu
