/*
 * Checks read_display by feeding it byte strings and looking at the Screen it returns.
 * Table-driven tests compare the whole result through render_text, so they also depend on that
 * function's trimming and page separators; where colours, page ends or skip notes matter, the
 * tests look into the cells and fields directly. The last two tests use large generated input and
 * check only bounds that must hold for such input. Table cases carry a name or level that is
 * printed on failure, because several cases share one assertion line.
 */
#include "view/display_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "view/render_text.h"

namespace velmor {
namespace {

// Levels of the words normal and sysop in the privilege table; read_display takes the number, not
// the word.
constexpr int kNormal = 2;
constexpr int kSysop = 10;

struct TextCase {
  const char* name;
  std::string bytes;
  std::string text;  // render_text of what a normal caller sees
};

TEST(DisplayReader, SequencesAndPagesAsTheCallerSeesThem) {
  // A hex escape in a literal swallows the hex digits that follow it, so "\x01" "B" must stay two
  // literals; joined, they would read as a single escape. In the set-attribute case the byte after
  // the escape is 0x90, which becomes 0x10 once its top bit is cleared. In the tab case a is in
  // column 0, b in 8, and the two tabs after b lead through 16 to 24, where c stands.
  const TextCase cases[] = {
      {"lines", "Hello\r\nWorld\r\n", "Hello\nWorld\n"},
      {"set attribute takes no column", "\x16\x01\x1eHi\x16\x01\x10\x90!", "Hi!\n"},
      {"repeat", "\x19-\x05|", "-----|\n"},
      {"repeated blanks at the end are trimmed", "a\x19 \x14\r\n", "a\n"},
      {"repeat count 10 is a count, not a line end", "\x19=\x0a.", "==========.\n"},
      {"CP437 glyphs", "\xda\xc4\xbf \x81\x94 \xb0\xdb \x7f", "┌─┐ üö ░█ ⌂\n"},
      {"clear screen at the start starts no page", "\x0c\x0bTop", "Top\n"},
      {"clear screen starts a page", "One\r\n\x0cTwo", "One\n\f\nTwo\n"},
      {"clear screen twice gives one page", "One\x0c\x0cTwo", "One\n\f\nTwo\n"},
      {"press enter ends the file", "Text\r\n\x16\x01\x0e\x01\x16\x01\x07",
       "Text\n[Press ENTER]\n"},
      {"press enter at the cursor ends a page", "A\x01" "B", "A[Press ENTER]\n\f\nB\n"},
      {"more prompt then clear screen: one page break", "A\r\n\x04\x0c" "B",
       "A\n[More]\n\f\nB\n"},
      {"empty lines between text are kept", "a\r\n\r\n\r\nb", "a\n\n\nb\n"},
      {"carriage return overwrites", "abc\rX", "Xbc\n"},
      {"tab to the next eighth column", "a\tb\t\tc", "a       b               c\n"},
      {"end-of-file mark ends the text", "ab\x1a", "ab\n"},
      {"wraps at 80 columns", std::string(85, 'x'),
       std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n"},
      {"a full line then its line end: no blank line",
       std::string(80, 'x') + "\r\ny", std::string(80, 'x') + "\ny\n"},
      {"a repeat wraps too", "\x19#\x64", std::string(80, '#') + "\n" + std::string(20, '#') + "\n"},
      {"empty file", "", ""},
  };
  for (const TextCase& c : cases) {
    Screen s = read_display(c.bytes, kNormal);
    EXPECT_EQ(render_text(s), c.text) << c.name;
    // The text alone could match although a byte was dropped, so each case must also leave nothing
    // skipped.
    EXPECT_EQ(s.skipped_count, 0u) << c.name;
  }
}

// Reads from the first page only. The at() calls throw if the line or column does not exist, so a
// short result fails the test instead of reading past a vector.
Cell cell_at(const Screen& s, size_t line, size_t col) { return s.pages.at(0).lines.at(line).at(col); }

TEST(DisplayReader, AttributesFollowTheSequences) {
  // 16 as attribute is escaped: the next byte with its top bit cleared.
  Screen s = read_display("a\x16\x01\x1e" "b\x16\x01\x10\x90" "c\x16\x01\x8c" "d\x19-\x04", kNormal);
  const auto& line = s.pages.at(0).lines.at(0);
  // Four letters and a repeat of four dashes make eight cells; the sequences themselves take none.
  // This is an ASSERT because the lines below index up to 7.
  ASSERT_EQ(line.size(), 8u);
  EXPECT_EQ(line[0].attr, kDefaultAttr);
  EXPECT_EQ(line[1].attr, 0x1E);
  EXPECT_EQ(line[2].attr, 0x10);
  // 0x8C is not 16, so it needs no escape and keeps its top bit, the blink bit. The repeated
  // dashes below take the same colour, as nothing has changed it.
  EXPECT_EQ(line[3].attr, 0x8C);
  EXPECT_EQ(line[7].attr, 0x8C);
  EXPECT_EQ(line[7].ch, '-');
  EXPECT_FALSE(s.more_off);
}

TEST(DisplayReader, PagesRecordHowTheyEnd) {
  Screen s = read_display("\x0c\x0bOne\x04Two\x01", kNormal);
  // The clear screen finds the page still empty and adds none, More ends the first page after One,
  // and press-Enter ends the second. The prompt at the very end must not leave an empty third page
  // behind.
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_EQ(s.pages[0].end, PageEnd::kMore);
  EXPECT_EQ(s.pages[1].end, PageEnd::kPressEnter);
  EXPECT_TRUE(s.more_off);
  // The prompt is drawn in the colour set before it.
  Screen coloured = read_display("\x16\x01\x4f\x01", kNormal);
  EXPECT_EQ(cell_at(coloured, 0, 0).attr, 0x4F);
  EXPECT_EQ(cell_at(coloured, 0, 0).ch, '[');
}

struct PrivCase {
  const char* test;  // test letter and privilege letter
  int priv;
  bool shown;
};

// Each case puts one test before "secret" and a plain line after it. With BN at level 3, 3 is not
// at most 2, so the rest of the line goes together with its CR LF, and the result is "all" with no
// blank line before it.
TEST(DisplayReader, PrivilegeTestsDecideTheRestOfTheLine) {
  const PrivCase cases[] = {
      {"LN", 2, true},    {"LN", 1, false},  {"LN", 11, true},  {"LT", -2, true},
      {"BN", 1, true},    {"BN", 2, true},   {"BN", 3, false},  {"BT", -1, false},
      {"QN", 2, true},    {"QN", 3, false},  {"XN", 2, false},  {"XN", 0, true},
      {"LD", -2, false},  {"LD", 0, true},   {"LA", 8, true},   {"LA", 7, false},
      {"ln", 2, true},    // either case
      {"LS", 10, true},   {"LS", 8, false},
      // H reads as Hidden (11), the BBS's own letter, not a1 or a2.
      {"LH", 10, false},  {"LH", 11, true},  {"BH", 10, true},  {"QH", 9, false},
  };
  for (const PrivCase& c : cases) {
    std::string bytes = std::string("\x10") + c.test + "secret\r\nall";
    Screen s = read_display(bytes, c.priv);
    EXPECT_EQ(render_text(s), c.shown ? "secret\nall\n" : "all\n")
        << c.test << " at level " << c.priv;
  }
}

// Tests can be stacked, and text shows only if every one admits the caller. At level 10, BS admits
// (10 is at most 10) but XS refuses; at 11, BS already refuses; below 10 both admit. LS on the
// next row is the exact complement, so each caller gets one of the two rows, never both or
// neither.
TEST(DisplayReader, RealNameRowsGoToTheirOwnCallers) {
  // A shown row for callers below sysop and a real-name row for sysops and
  // above, as the reports write them.
  const std::string bytes =
      "top\r\n\x10" "BS\x10XS\x16\x01\x0bNight Owl\r\n\x10LS\x16\x01\x0eJane Doe\r\nend";
  struct {
    int priv;
    const char* text;
  } cases[] = {
      {-2, "top\nNight Owl\nend\n"},
      {kNormal, "top\nNight Owl\nend\n"},
      {8, "top\nNight Owl\nend\n"},
      {kSysop, "top\nJane Doe\nend\n"},
      {11, "top\nJane Doe\nend\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_text(read_display(bytes, c.priv)), c.text) << "level " << c.priv;
  }
  // A colour set on a hidden line is not taken over by the next.
  Screen s = read_display(bytes, kSysop);
  EXPECT_EQ(s.pages[0].lines.at(1).at(0).attr, 0x0E);
  Screen hidden_colour = read_display("\x10LS\x16\x01\x0fX\r\nY", kNormal);
  EXPECT_EQ(cell_at(hidden_colour, 0, 0).attr, kDefaultAttr);
}

struct BadCase {
  const char* name;
  std::string bytes;
  std::string text;
  std::string note;  // part of the one skip note
  size_t offset;
};

// A damaged sequence counts as one note, however many bytes it covers, and its offset is that of
// its first byte. Text after it is still read: after the three bytes of an unknown test, x is
// shown. For bytes after Ctrl-Z the offset is 2, since the mark at 1 is itself valid. Strings
// holding a NUL are built with an explicit length, as the plain constructor would stop there.
TEST(DisplayReader, DamagedInputIsSkippedAndReported) {
  const BadCase cases[] = {
      {"lone AVATAR lead byte", "ab\x16", "ab\n", "AVATAR sequence cut short", 2},
      {"set attribute without its byte", "ab\x16\x01", "ab\n", "set-attribute sequence cut short", 2},
      {"escaped attribute without its byte", "\x16\x01\x10", "", "set-attribute sequence cut short", 0},
      {"repeat without its count", "ab\x19-", "ab\n", "repeat sequence cut short", 2},
      {"privilege test cut short", "a\x10L", "a\n", "privilege test cut short", 1},
      {"unknown control byte", "a\x07" "b", "ab\n", "unknown control byte 0x07", 1},
      {"NUL byte", std::string("a\0b", 3), "ab\n", "unknown control byte 0x00", 1},
      {"unknown AVATAR command", "\x16\x02x", "x\n", "AVATAR command 0x02 not supported", 0},
      {"unknown test letter", "\x10ZNx", "x\n", "unknown privilege test 'Z' 'N'", 0},
      {"unknown privilege letter", "\x10LZx", "x\n", "unknown privilege test 'L' 'Z'", 0},
      {"repeat of a page code", "\x19\x01\x05x", "x\n", "repeat of control byte 0x01", 0},
      {"bytes after Ctrl-Z", std::string("a\x1a\0\0", 4), "a\n", "2 bytes after the end-of-file mark", 2},
  };
  for (const BadCase& c : cases) {
    Screen s = read_display(c.bytes, kNormal);
    EXPECT_EQ(render_text(s), c.text) << c.name;
    // An ASSERT, since skipped[0] is read next and does not exist when nothing was noted.
    ASSERT_EQ(s.skipped_count, 1u) << c.name;
    EXPECT_NE(s.skipped[0].what.find(c.note), std::string::npos) << c.name << ": " << s.skipped[0].what;
    EXPECT_EQ(s.skipped[0].offset, c.offset) << c.name;
  }
}

TEST(DisplayReader, RandomBytesNeverBreakTheScreen) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte of
  // the state is used because the low bits of such a generator repeat after short periods.
  uint64_t state = 12345;
  for (int round = 0; round < 20; ++round) {
    std::string bytes(4096 * (round + 1), '\0');
    for (char& c : bytes) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      c = static_cast<char>(state >> 56);
    }
    // Rounds 0 to 13 go through the levels -2 to 11, and the last six start again at -2.
    Screen s = read_display(bytes, round % 14 - 2);
    ASSERT_FALSE(s.pages.empty());
    EXPECT_LE(s.skipped.size(), kMaxSkipNotes);
    EXPECT_GE(s.skipped_count, s.skipped.size());
    for (const Page& p : s.pages) {
      for (const ScreenLine& line : p.lines) ASSERT_LE(line.size(), size_t{kScreenWidth});
    }
  }
}

TEST(DisplayReader, RepeatFloodStopsAtTheLineBound) {
  std::string bytes;
  // Each repeat writes 255 characters: 40000 times 255 is 10200000, and divided by 80 columns that
  // is 127500 lines, well over kMaxScreenLines.
  for (int i = 0; i < 40000; ++i) bytes += "\x19x\xff";  // 127500 lines of text
  Screen s = read_display(bytes, kNormal);
  size_t lines = 0;
  for (const Page& p : s.pages) lines += p.lines.size();
  EXPECT_EQ(lines, kMaxScreenLines);
  // Reaching the bound gives a single note for all the input left unread, not one for each repeat.
  ASSERT_EQ(s.skipped_count, 1u);
  EXPECT_NE(s.skipped[0].what.find("stopped after"), std::string::npos);
}

}  // namespace
}  // namespace velmor
