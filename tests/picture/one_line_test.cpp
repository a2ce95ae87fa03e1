/*
 * Runs a table of messages through one parameterised test, which checks that several lines fold
 * into one, joined by "; ".
 */
#include "picture/one_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrelu {
namespace {

struct OneLineCase {
    // Becomes part of the test's name, so gtest needs it unique in the table and made only of
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string line;
};

class OneLine : public ::testing::TestWithParam<OneLineCase> {};

TEST_P(OneLine, FoldsTheMessage) {
    EXPECT_EQ(one_line(GetParam().text), GetParam().line);
}

// A repeated line is dropped even when another stands between: truncated, format, truncated keeps
// the first and gives "png2vips: truncated; format". Blank lines add no separator, so line ends
// alone give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, OneLine,
    ::testing::Values(
        OneLineCase{"one_line", "out of memory", "out of memory"},
        OneLineCase{"libvips_lines",
                    "VipsJpeg: Premature end of JPEG file\nVipsJpeg: out of data\n",
                    "VipsJpeg: Premature end of JPEG file; VipsJpeg: out of data"},
        OneLineCase{"windows_line_ends", "first\r\nsecond\r\n", "first; second"},
        OneLineCase{"trailing_spaces_and_blank_lines", "first  \n\n   \nsecond ", "first; second"},
        OneLineCase{"a_message_repeated", "png2vips: truncated\nformat\npng2vips: truncated\n",
                    "png2vips: truncated; format"},
        OneLineCase{"empty", "", ""}, OneLineCase{"only_line_ends", "\r\n\n", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ostrelu
