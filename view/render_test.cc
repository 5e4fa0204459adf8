// The three renderings of one screen model.
#include <gtest/gtest.h>

#include <string>

#include "view/display_reader.h"
#include "view/render_ansi.h"
#include "view/render_html.h"
#include "view/render_text.h"

namespace velmor {
namespace {

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The form feed line stands only between pages, so a page asked for alone comes without it. Page 4
// of three gives an empty string rather than an error.
TEST(RenderText, OnePageOrAll) {
  Screen s = read_display("one\x04two\x04three", 2);
  EXPECT_EQ(render_text(s), "one[More]\n\f\ntwo[More]\n\f\nthree\n");
  EXPECT_EQ(render_text(s, 2), "two[More]\n");
  EXPECT_EQ(render_text(s, 4), "");
}

TEST(RenderAnsi, PcColoursBecomeAnsiColours) {
  struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x1E, "\x1b[0;93;44m"},    // yellow on blue: PC blue is ANSI 4, brown 6 is ANSI 3
      {0x8C, "\x1b[0;5;91;40m"},  // blinking light red
      {0x43, "\x1b[0;36;41m"},    // cyan on red
      {0x70, "\x1b[0;30;47m"},
  };
  for (const auto& c : cases) EXPECT_EQ(ansi_colour(c.attr), c.sgr) << int{c.attr};
}

// The two blanks after c stay because their blue background is visible. The three on black are
// trimmed before colours are written, so their attribute 0x07 leaves no sequence on that line. The
// next line has to set its colour afresh, as each line ends with a reset.
TEST(RenderAnsi, ColourChangesAndLineEnds) {
  Screen s = read_display("\x16\x01\x0e" "ab\x16\x01\x1f" "c  \x16\x01\x07   \r\nx\x04y", 2);
  EXPECT_EQ(render_ansi(s),
            "\x1b[0;93;40mab\x1b[0;97;44mc  \x1b[0m\n"
            "\x1b[0;37;40mx[More]\x1b[0m\n"
            "\x1b[0;2m\u2500\u2500\u2500 page 2 of 2 \u2500\u2500\u2500\x1b[0m\n"
            "\x1b[0;37;40my\x1b[0m\n");
}

TEST(RenderHtml, StandalonePageWithGridColoursAndSections) {
  Screen s = read_display("\x16\x01\x1e<A&B>\x16\x01\x8c" "blink\xc4\x04\x16\x01\x07page two", 2);
  std::string html = render_html({NamedScreen{"vl_test.bbs", s}});
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("width:80ch"), std::string::npos);
  EXPECT_NE(html.find(".f14{color:#ffff55}"), std::string::npos);
  EXPECT_NE(html.find(".b1{background:#0000aa}"), std::string::npos);
  EXPECT_NE(html.find("@keyframes blink"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"f14 b1\">&lt;A&amp;B&gt;</span>"), std::string::npos);
  // The More prompt shares the span of the blinking text, since it is drawn in the colour still
  // set.
  EXPECT_NE(html.find("<span class=\"f12 b0 k\">blink\u2500[More]</span>"), std::string::npos);
  EXPECT_EQ(count_of(html, "<section class=\"page\">"), 2u);
  EXPECT_NE(html.find("vl_test.bbs &middot; page 2 of 2"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);  // nothing fetched from elsewhere
  EXPECT_EQ(html.find("<link"), std::string::npos);
  // Every screen line is padded to the full 80 columns.
  size_t from = html.find("page two");
  ASSERT_NE(from, std::string::npos);
  size_t line_end = html.find("</span>\n", from);
  // "page two" is 8 characters, leaving 72 blanks. They fall in the same span only because the
  // text was set to attribute 7, the default that padding cells carry; with another colour a new
  // span would start between them.
  EXPECT_EQ(html.substr(from, line_end - from), "page two" + std::string(72, ' '));
}

}  // namespace
}  // namespace velmor
