#include "picture/text_outlines.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

namespace ostrelu {
namespace {

// The spans of an SVG text element's content, or the content whole where it
// has none.
std::vector<std::string> spans_of(const std::string& content) {
    const std::string open = "<tspan>", close = "</tspan>";
    if (content.find(open) == std::string::npos) return {content};
    std::vector<std::string> spans;
    for (std::size_t at = 0; (at = content.find(open, at)) != std::string::npos;) {
        const std::size_t end = content.find(close, at);
        spans.push_back(content.substr(at + open.size(), end - at - open.size()));
        at = end + close.size();
    }
    return spans;
}

TEST(OutlineText, IsEscapedAndKeepsOnlyWhatXmlAllows) {
    struct Case {
        std::string text, content;
    };
    for (const Case& c : {
             Case{"a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;"},
             Case{"tab\there\nand\rthere", "tab here and there"},
             Case{"bell\x07 gone\x7f", "bell gone"},
             Case{"bad \xff byte", "bad  byte"},
             Case{"日本 🎉", "日本 🎉"},
         }) {
        EXPECT_EQ(svg_text(c.text), c.content) << c.text;
    }
}

// librsvg takes a span's length squared: a long line is cut into spans, after
// a space where there is one, and never between a character and its marks or
// inside an emoji sequence; the spans hold the line as it was.
TEST(OutlineText, ALongLineIsCutIntoShortSpansBetweenClusters) {
    std::string words, accents = "x", family;
    for (int i = 0; i < 20; ++i) words += "Hello world ";
    for (int i = 0; i < 100; ++i) accents += "e\u0301";
    for (int i = 0; i < 40; ++i) family += "👩\u200d💻";
    for (const std::string& line : {words, accents, family}) {
        const std::vector<std::string> spans = spans_of(svg_text(line));
        ASSERT_GE(spans.size(), 2u) << line;
        std::string joined;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const std::string& span = spans[i];
            joined += span;
            EXPECT_LT(g_utf8_strlen(span.c_str(), -1), 72) << span;  // 64, and a cluster
            const gunichar first = g_utf8_get_char(span.c_str());
            EXPECT_FALSE(g_unichar_ismark(first) || first == 0x200d) << span;
            EXPECT_FALSE(span.ends_with("\u200d")) << span;
            if (line == words && i + 1 < spans.size()) {
                EXPECT_TRUE(span.ends_with(' ')) << span;
            }
        }
        EXPECT_EQ(joined, line);
    }
}

}  // namespace
}  // namespace ostrelu
