/*
 * Checks the three steps from settings to a written cell: the column list and margin from
 * caller_layout(), the text from caller_cell_text(), and the cut and padded bytes from
 * disp_cell(). The first two are compared as plain values. disp_cell() gets no file of its own and
 * writes through the display writer's shared state, so its tests open the writer on a scratch
 * file, write one cell, close it and then compare disp_output(). Most cases sit in tables, and
 * each starts from fresh settings, a fresh record or a newly opened writer, so their order does
 * not matter.
 */
#include "reports/caller_columns.h"

#include <gtest/gtest.h>

#include "output/display_writer.h"
#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

CallerRecord sample_caller() {
  CallerRecord c;
  set_text(c.name, "Ann Example");
  set_text(c.city, "Springfield");
  c.calls = 7;
  c.priv = 2;
  c.line = 3;
  c.onfor = 30;
  c.baud = 14400;
  // The hour sits above bit 11 and the minute in the six bits from bit 5: 10 and 15 give 20480 +
  // 480 = 20960. The shifts work in int, hence the cast back to 16 bits.
  c.time = static_cast<uint16_t>(10 << 11 | 15 << 5);
  return c;
}

// Feeds option and width lists to caller_layout() and checks the totals as well as each column. In
// the first case the widths 3 and 20 add up to 23, and (75 - 23) / 2 gives a margin of 26. The
// sign of a callwidth entry only sets the alignment, while a negative calloptions entry is itself
// the width of a gap.
TEST(CallerLayoutTest, WidthMarginAlignmentAndGaps) {
  struct Case {
    std::vector<int32_t> options;  // calloptions up to the 0
    std::vector<std::pair<int, int32_t>> widths;
    int width, margin;
    std::vector<CallerColumn> columns;
  };
  const Case cases[] = {
      // calloptions no:-3 name:20
      {{1, 2}, {{1, -3}, {2, 20}}, 23, 26,
       {{column::no, 3, true}, {column::name, 20, false}}},
      // gaps count in the width and are left-aligned; kinds 14 and 17-21 too
      {{1, -2, 14, 21}, {{1, 4}, {14, 5}, {21, -6}}, 17, 29,
       {{column::no, 4, false}, {column::s, 2, false}, {column::upkb, 5, false},
        {column::drops, 6, true}}},
      // a word without a width takes no room
      {{1, 2}, {{1, 0}, {2, 0}}, 0, 37, {{column::no, 0, false}, {column::name, 0, false}}},
      // 75 and more: no margin; 74: (75 - 74) / 2 rounds to 0 as well
      {{2, 3}, {{2, 40}, {3, 35}}, 75, 0, {{column::name, 40, false}, {column::city, 35, false}}},
      {{2, 3}, {{2, 40}, {3, 34}}, 74, 0, {{column::name, 40, false}, {column::city, 34, false}}},
      {{2, 3}, {{2, 40}, {3, 33}}, 73, 1, {{column::name, 40, false}, {column::city, 33, false}}},
      // entries naming no kind are passed over; a damaged width is held
      {{22, 1, 99}, {{1, -2000000000}}, kMaxColumnWidth, 0,
       {{column::no, kMaxColumnWidth, true}}},
  };
  for (const Case& c : cases) {
    Settings s;
    // Only the listed entries are filled in. The expected columns rely on the entry after them
    // being 0 in a new Settings, since that is what ends the list.
    for (size_t i = 0; i < c.options.size(); ++i) s.calloptions[i] = c.options[i];
    // Kinds count from 1 but callwidth from 0, so the width of kind 21 is stored at index 20.
    for (auto [kind, width] : c.widths) s.callwidth[static_cast<size_t>(kind - 1)] = width;
    CallerLayout layout = caller_layout(s);
    EXPECT_EQ(layout.width, c.width) << c.options.size();
    EXPECT_EQ(layout.margin, c.margin) << layout.width;
    // Must stop the test on a mismatch: the loop below indexes both lists by the expected size and
    // could otherwise run past the end of the shorter layout.
    ASSERT_EQ(layout.columns.size(), c.columns.size()) << layout.width;
    for (size_t i = 0; i < c.columns.size(); ++i) {
      // CallerColumn has no comparison of its own, so its fields are compared one at a time, with
      // the column's index shown on failure.
      EXPECT_EQ(layout.columns[i].kind, c.columns[i].kind) << i;
      EXPECT_EQ(layout.columns[i].width, c.columns[i].width) << i;
      EXPECT_EQ(layout.columns[i].right_aligned, c.columns[i].right_aligned) << i;
    }
  }
}

// Runs one record through caller_cell_text() per case and compares the text before any cutting or
// padding. The width matters only to the kilobyte kinds: 123456 has six digits, so it stays whole
// in a column of 6 but becomes 123456 / 1024 = 120 megabytes in a column of 5. The division drops
// the remainder, which is why 1000 in a column of 3 gives "0m".
TEST(CallerCellTextTest, FormatsOfEachKind) {
  Settings s;
  set_text(s.local, "Local");
  // Names are indexed from the lowest level, -2: the sample's privilege 2 finds index 4, -2 finds
  // index 0 and 11 finds index 13. Levels -3 and 12 fall just outside and must give an empty text.
  set_text(s.privname[4], "Normal");
  set_text(s.privname[0], "Twit");
  set_text(s.privname[13], "Hidden");
  struct Case {
    const char* what;
    int kind;
    int width;
    void (*change)(CallerRecord&, Settings&);
    const char* text;
  };
  // For cases that use the sample as it is. It captures nothing, as must every lambda in the
  // table, because only then does it convert to the plain function pointer in Case.
  auto none = [](CallerRecord&, Settings&) {};
  const Case cases[] = {
      {"number", column::no, 3, none, "42"},
      {"line", column::line, 2, none, "3"},
      {"calls", column::calls, 5, [](CallerRecord& c, Settings&) { c.calls = 65535; }, "65535"},
      // speeds
      {"baud local", column::baud, 6, [](CallerRecord& c, Settings&) { c.baud = 0; }, "Local"},
      {"baudk local", column::baudk, 6, [](CallerRecord& c, Settings&) { c.baud = 0; }, "Local"},
      {"baudo local", column::baudo, 6, [](CallerRecord& c, Settings&) { c.baud = 0; }, "Local"},
      {"baud unknown", column::baud, 6, [](CallerRecord& c, Settings&) { c.baud = kUnknownBaud; }, ""},
      {"baudk unknown", column::baudk, 6, [](CallerRecord& c, Settings&) { c.baud = kUnknownBaud; }, ""},
      {"baudo unknown", column::baudo, 6, [](CallerRecord& c, Settings&) { c.baud = kUnknownBaud; }, ""},
      {"baud 14400", column::baud, 6, none, "14.4k"},
      {"baud 9600", column::baud, 6, [](CallerRecord& c, Settings&) { c.baud = 9600; }, "9600"},
      {"baud 9999", column::baud, 6, [](CallerRecord& c, Settings&) { c.baud = 9999; }, "9999"},
      {"baud 10000", column::baud, 6, [](CallerRecord& c, Settings&) { c.baud = 10000; },
       "10.0k"},
      {"baudk 9600", column::baudk, 6, [](CallerRecord& c, Settings&) { c.baud = 9600; },
       " 9.6k"},
      // single precision: 10250 * 0.001f is 10.250001, in double 10.249999...
      {"baudk 10250", column::baudk, 6, [](CallerRecord& c, Settings&) { c.baud = 10250; },
       "10.3k"},
      {"baudk 115200", column::baudk, 6, [](CallerRecord& c, Settings&) { c.baud = 115200; },
       "115.2k"},
      {"baudo 14400", column::baudo, 6, none, "14400"},
      {"baudo top", column::baudo, 6, [](CallerRecord& c, Settings&) { c.baud = 4000000000u; },
       "4000000000"},
      // times
      {"time 10:15", column::time, 6, none, "10:15a"},
      {"time 00:30", column::time, 6,
       [](CallerRecord& c, Settings&) { c.time = static_cast<uint16_t>(0 << 11 | 30 << 5); },
       "12:30a"},
      {"time 00:30 24h", column::time, 6,
       [](CallerRecord& c, Settings& st) {
         // Hour 0 is written as "00" here, where the 12-hour form turns it into 12 and adds an
         // "a".
         c.time = static_cast<uint16_t>(0 << 11 | 30 << 5);
         st.miscflags = kUse24Hours;
       },
       "00:30"},
      {"time 12:05", column::time, 6,
       [](CallerRecord& c, Settings&) { c.time = static_cast<uint16_t>(12 << 11 | 5 << 5); },
       "12:05p"},
      {"time 23:59", column::time, 6,
       [](CallerRecord& c, Settings&) { c.time = static_cast<uint16_t>(23 << 11 | 59 << 5); },
       "11:59p"},
      {"time damaged", column::time, 6,
       [](CallerRecord& c, Settings&) { c.time = static_cast<uint16_t>(31 << 11 | 63 << 5); },
       "7:63p"},
      {"time damaged 24h", column::time, 6,
       [](CallerRecord& c, Settings& st) {
         // An hour of 31 fits the five bits and is shown as it stands. The 12-hour form of the
         // case before reduces it instead: 31 % 12 is 7, with "p" because 31 is not below 12.
         c.time = static_cast<uint16_t>(31 << 11 | 3 << 5);
         st.miscflags = kUse24Hours;
       },
       "31:03"},
      // minutes online
      {"onfor 45", column::onfor, 5, [](CallerRecord& c, Settings&) { c.onfor = 45; }, "45"},
      {"onfor 60", column::onfor, 5, [](CallerRecord& c, Settings&) { c.onfor = 60; }, "1:00"},
      {"onfor 9:05", column::onfor, 5, [](CallerRecord& c, Settings&) { c.onfor = 545; },
       "9:05"},
      {"onfor 5999", column::onfor, 5, [](CallerRecord& c, Settings&) { c.onfor = 5999; },
       "99:59"},
      {"onfor 100 hours", column::onfor, 5, [](CallerRecord& c, Settings&) { c.onfor = 6000; },
       ""},
      // kilobytes, megabytes when wider than the column
      {"tdnkb fits", column::tdnkb, 6, [](CallerRecord& c, Settings&) { c.tdnkb = 123456; },
       "123456"},
      {"tdnkb 120m", column::tdnkb, 5, [](CallerRecord& c, Settings&) { c.tdnkb = 123456; },
       "120m"},
      {"dnkb", column::dnkb, 2, [](CallerRecord& c, Settings&) { c.dnkb = 2048; }, "2m"},
      {"tupkb", column::tupkb, -4, [](CallerRecord& c, Settings&) { c.tupkb = 999; }, "999"},
      {"tupkb wide", column::tupkb, 3, [](CallerRecord& c, Settings&) { c.tupkb = 1000; },
       "0m"},
      // privilege names, none outside the named levels
      {"priv normal", column::priv, 8, none, "Normal"},
      {"priv twit", column::priv, 8, [](CallerRecord& c, Settings&) { c.priv = -2; }, "Twit"},
      {"priv hidden", column::priv, 8, [](CallerRecord& c, Settings&) { c.priv = 11; },
       "Hidden"},
      {"priv below", column::priv, 8, [](CallerRecord& c, Settings&) { c.priv = -3; }, ""},
      {"priv above", column::priv, 8, [](CallerRecord& c, Settings&) { c.priv = 12; }, ""},
      {"priv far", column::priv, 8, [](CallerRecord& c, Settings&) { c.priv = -32768; }, ""},
      // no value behind these
      {"upkb", column::upkb, 5, none, ""},
      {"wrote", column::wrote, 5, none, ""},
      {"drops", column::drops, 5, none, ""},
  };
  for (const Case& c : cases) {
    CallerRecord caller = sample_caller();
    // The change works on copies, so a case that switches to 24 hours does not affect the times of
    // later cases.
    Settings st = s;
    c.change(caller, st);
    // Left as made, since no case in this table shows the name or city, the two kinds that read
    // the view.
    CallerView view;
    // A negative width in the table means right-aligned, as in callwidth, but the column itself
    // holds the magnitude: -4 becomes a width of 4, into which 999 fits without turning into
    // megabytes.
    CallerColumn col{c.kind, c.width < 0 ? -c.width : c.width, c.width < 0};
    EXPECT_EQ(caller_cell_text(st, col, caller, view, 42), c.text) << c.what;
  }
}

// The view holds a different name and city from the record, so a cell that took them from the
// record would show "Ann Example" or "Springfield" and fail.
TEST(CallerCellTextTest, NameAndCityComeFromTheDecision) {
  Settings s;
  CallerRecord caller = sample_caller();
  CallerView view;
  view.name = "********";
  view.city = "Somewhere";
  EXPECT_EQ(caller_cell_text(s, {column::name, 20, false}, caller, view, 1), "********");
  EXPECT_EQ(caller_cell_text(s, {column::city, 20, false}, caller, view, 1), "Somewhere");
}

// Alignment decides only the side of the blanks. A text that is too long keeps its first
// characters either way, so "abcdef" in a width of 3 gives "abc" even when right-aligned; a width
// of 0 writes nothing, and an empty text still fills its width.
TEST(DispCellTest, CutAndPadded) {
  struct Case {
    const char* text;
    CallerColumn col;
    const char* bytes;
  };
  const Case cases[] = {
      {"ab", {column::name, 3, false}, "ab "},
      {"ab", {column::name, 3, true}, " ab"},
      {"abcdef", {column::name, 3, false}, "abc"},
      {"abcdef", {column::name, 3, true}, "abc"},
      {"abc", {column::name, 0, false}, ""},
      {"", {column::s, 2, false}, "  "},
  };
  test::ScopedTempDir dir;
  for (const Case& c : cases) {
    auto file = open_file(dir.file("cell"), OpenMode::kCreateWrite, Share::kDenyNone);
    ASSERT_TRUE(disp_open(&*file));
    // The cell is the only thing written between opening and closing, so the expected bytes hold
    // no colour or line end.
    disp_cell(c.text, c.col);
    disp_close();
    EXPECT_EQ(disp_output(), c.bytes) << c.text;
  }
}

// Checks a cell whose padding is too long for a single repeat sequence. The width of 3000 less the
// two characters of the text leaves 2998 blanks to the left.
TEST(DispCellTest, LongCellsAreNotCut) {
  // Far beyond what one formatted piece of the writer may hold.
  test::ScopedTempDir dir;
  auto file = open_file(dir.file("cell"), OpenMode::kCreateWrite, Share::kDenyNone);
  ASSERT_TRUE(disp_open(&*file));
  disp_cell("ab", {column::name, 3000, true});
  disp_close();
  // 2998 blanks as repeat sequences of at most 255, then the text.
  std::string expected;
  // Gives eleven sequences of 255 and a last one of 193, since 11 * 255 is 2805. Each takes three
  // bytes: the code 0x19, the blank to repeat and the count as a raw byte.
  for (int left = 2998; left > 0; left -= 255) {
    expected += "\x19 ";
    expected += static_cast<char>(left > 255 ? 255 : left);
  }
  // The text comes last because the column is right-aligned.
  expected += "ab";
  EXPECT_EQ(disp_output(), expected);
}

}  // namespace
}  // namespace velmor
