/*
 * Checks the top user reports from the single cell up to a complete file. top_cell is called
 * directly to compare its raw string, while rows and reports go through the display writer and are
 * read back from a temporary directory, where long runs have become repeat sequences. That is why
 * the same dots appear as plain characters in some tests and as R('.', n) in others. The fixture
 * resets the shared settings around each test and switches the real-name rule off, so a test that
 * needs the rule sets it itself.
 */
#include "reports/top_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;

// Bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&text)[N]) {
  // The length is passed because a constructor given only the pointer would stop at the first NUL;
  // N - 1 drops just the terminator.
  return std::string(text, N - 1);
}
// AVATAR set attribute and repeat.
std::string A(int attr) { return std::string{'\x16', '\x01', static_cast<char>(attr)}; }
std::string R(char c, int n) { return std::string{'\x19', c, static_cast<char>(n)}; }

// No two values are equal, so a name written in the hidden colour can't pass for one in the
// real-name colour.
constexpr int kBorder = 0x09, kShadow = 0x08, kBbs = 0x1E, kTitle = 0x1F, kSubtitle = 0x0E,
              kNo = 0x07, kName = 0x0F, kData = 0x2F, kDots = 0x06, kHidden = 0x4F,
              kRealName = 0x5F, kPressEnter = 0x8E, kReset = 0x05;

void set_colours(Settings& s) {
  s.colours[colour::repborder] = kBorder;
  s.colours[colour::repshadow] = kShadow;
  s.colours[colour::repbbs] = kBbs;
  s.colours[colour::reptitle] = kTitle;
  s.colours[colour::repsubtitle] = kSubtitle;
  s.colours[colour::repno] = kNo;
  s.colours[colour::repname] = kName;
  s.colours[colour::repdata] = kData;
  s.colours[colour::repdots] = kDots;
  s.colours[colour::rephiddenname] = kHidden;
  s.colours[colour::reprealname] = kRealName;
  s.colours[colour::pressenter] = kPressEnter;
  s.colours[colour::resetcolour] = kReset;
}

class TopReportTest : public ::testing::Test {
 protected:
  // With the rule at kPrivNone no row is doubled, whatever names a table holds.
  void SetUp() override {
    test::reset_process_state();
    set_colours(settings());
    settings().timeout = 0;
    set_text(settings().bbsname, "Velmor Test BBS");
    settings().repprivilshowrealname = PrivRule{kPrivNone, 0};
  }
  void TearDown() override { test::reset_process_state(); }

  template <typename F>
  std::string written(F&& write) {
    return test::written(dir.file("scratch"), write);
  }

  // The file name comes from the same report table the writer uses, so a test names a report by
  // its number alone.
  std::string report(int number, const TopTable& table) {
    std::filesystem::create_directory(dir.file("out"));
    write_top_report(dir.path() + "/out/", number, table);
    return read_file(dir.path() + "/out/" + report_table(number).file_name);
  }

  ScopedTempDir dir;
};

// The dots follow from 32 less the text, two blanks and the value: an empty place with 0 leaves 32
// - 0 - 2 - 1 = 29, and "+Ann" with "0.333:1" leaves 32 - 4 - 2 - 7 = 19. The overlong case needs
// 20 + 2 + 13 = 35 columns, so it has no dots, yet both colour sequences are still there.
TEST_F(TopReportTest, CellsFillWithDotsToThirtyTwoColumns) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t value;
    int report;
    std::string cell;
  } cases[] = {
      {"empty place", "", 0, 2, " " + A(kDots) + std::string(29, '.') + A(kData) + " 0 "},
      {"empty best-ratio place", "", kBestRatioStart, 5,
       " " + A(kDots) + std::string(18, '.') + A(kData) + " 999999.999:1 "},
      {"19-character name, 6 digits", "Nineteen characters", 123456, 1,
       "Nineteen characters " + A(kDots) + "....." + A(kData) + " 123456 "},
      {"best ratio in thousandths", "+Ann", 333, 5,
       "+Ann " + A(kDots) + std::string(19, '.') + A(kData) + " 0.333:1 "},
      {"worst ratio", " Bob", 12, 4, " Bob " + A(kDots) + std::string(22, '.') + A(kData) + " 12:1 "},
      // Too wide for dots: written whole, no padding.
      {"overlong", "12345678901234567890", 4294967295u, 5,
       "12345678901234567890 " + A(kDots) + A(kData) + " 4294967.295:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(top_cell(c.text, c.value, c.report), c.cell) << c.what;
}

// Attribute 0 (black on black, every colour until the control file sets
// one) is a NUL byte inside the cell: it must not cut the cell short nor
// shorten the padding.
TEST_F(TopReportTest, ANulAttributeNeitherCutsNorShortensACell) {
  settings().colours[colour::repdots] = 0;
  settings().colours[colour::repdata] = 0;
  std::string cell = top_cell(" Al", 5, 2);
  EXPECT_EQ(cell, " Al " + B("\x16\x01\x00") + std::string(26, '.') + B("\x16\x01\x00") + " 5 ");
  // 33 visible columns and two colour sequences of three bytes.
  EXPECT_EQ(cell.size(), 39u);

  // The same cell again, this time through the display writer, which must also pass the NUL bytes
  // on. The search text ends with the next border colour, so the closing blank of the cell is
  // checked as well.
  TopTable table = new_top_table(0);
  top_insert(table, TopOrder::kGreatestFirst, 5, " Al", " Al", false);
  std::string row = written([&] { write_top_row(0, false, 2, table); });
  std::string expected = A(kBorder) + "\xB3" + A(kNo) + "  1 " + A(kName) + " Al " +
                         B("\x16\x01\x00") + R('.', 26) + B("\x16\x01\x00") + " 5 " + A(kBorder);
  EXPECT_NE(row.find(expected), std::string::npos);
}

// Attribute 16 travels as 16, 144, as the writer sends it: the BBS takes the
// byte after a 16 for the attribute, which would otherwise eat a dot.
TEST_F(TopReportTest, AttributeSixteenKeepsItsEscape) {
  // 16 and 144 are the bytes 0x10 and 0x90 below. The cell still has 26 dots, so the extra byte is
  // not counted as a column.
  settings().colours[colour::repdots] = 16;
  std::string cell = top_cell(" Al", 5, 2);
  EXPECT_EQ(cell, " Al " + B("\x16\x01\x10\x90") + std::string(26, '.') + A(kData) + " 5 ");
}

TEST_F(TopReportTest, RealNameRowsFollowTheRule) {
  // Falling values with kGreatestFirst fix the places. The three entries are an alias, a name that
  // differs in case only, and a masked name.
  TopTable table = new_top_table(0);
  top_insert(table, TopOrder::kGreatestFirst, 9, " Ali", " Alice Smith", false);   // place 1
  top_insert(table, TopOrder::kGreatestFirst, 8, " bob", " Bob", false);           // place 2
  top_insert(table, TopOrder::kGreatestFirst, 7, " ***", " Carol", true);          // place 3
  struct Case {
    int32_t level;
    std::string codes;  // the codes of a doubled row, or none
  } cases[] = {
      {kPrivSysop, "S"},
      {2, "N"},
      {kPrivTwit, "T"},
      {kPrivHidden, ""},
      {kPrivNone, ""},
  };
  // The first three levels turn the rule on and differ in the letter that follows each code; the
  // last two must leave the report without tests.
  for (const Case& c : cases) {
    settings().repprivilshowrealname = PrivRule{c.level, 0};
    std::string out = report(4, table);
    size_t doubled = 0;
    // The literal is split because B is a hexadecimal digit and would otherwise become part of the
    // escape.
    for (size_t at = out.find("\x10" "B"); at != std::string::npos; at = out.find("\x10" "B", at + 1))
      ++doubled;
    // Alias at place 1 and mask at place 3 double their rows; "bob" and
    // "Bob" differ only in case.
    EXPECT_EQ(doubled, c.codes.empty() ? 0u : 2u) << c.level;
    // Without codes there is no doubled row to look at.
    if (c.codes.empty()) continue;
    std::string b = "\x10" "B" + c.codes + "\x10" "X" + c.codes;
    std::string l = "\x10" "L" + c.codes;
    size_t first = out.find(b);
    ASSERT_NE(first, std::string::npos);
    // The order within a doubled row: the shown name, then the L test, then the real name. Swapped
    // copies would show real names to the wrong callers.
    EXPECT_LT(out.find(" Ali ", first), out.find(l, first));
    EXPECT_LT(out.find(l, first), out.find(" Alice Smith ", first));
    // The code must stand directly before the border colour that opens the row, so that the test
    // covers the row from its first byte. The place number stays 3 in both copies.
    EXPECT_NE(out.find(l + A(kBorder) + "\xB3" + A(kNo) + "  3 " + A(kRealName) + " Carol "),
              std::string::npos);
    EXPECT_NE(out.find(b + A(kBorder) + "\xB3" + A(kNo) + "  3 " + A(kHidden) + " *** "),
              std::string::npos);
  }
}

// One whole report: repnomore and repcentreprompt on, an old user, a masked
// user with the real-name rule at sysop, and empty places.
TEST_F(TopReportTest, GoldenWorstRatioReport) {
  Settings& s = settings();
  // kNoMore accounts for the 0x0B after the form feed at the start, and kCentrePrompt for the 26
  // blanks before the prompt at the end.
  s.repflags = kNoMore | kCentrePrompt;
  s.repprivilshowrealname = PrivRule{kPrivSysop, 0};
  TopTable table = new_top_table(0);
  top_insert(table, TopOrder::kGreatestFirst, 12, " Alice", " Alice", false);
  top_insert(table, TopOrder::kGreatestFirst, 7, "+Bob", "+Bob", false);
  // A mask of 20 characters leaves 32 - 20 - 2 - 3 = 7 dots, while the real name, 6 characters
  // long, leaves 21.
  top_insert(table, TopOrder::kGreatestFirst, 5, " *******************", " Carol", true);

  const std::string rule_end = A(kShadow) + "\xB0\xB0\r\n";
  // An empty place has no text but shows its value 0 as "0:1", which leaves 27 dots. It keeps the
  // ordinary name colour because it is not masked.
  const std::string empty = " " + A(kDots) + R('.', 27) + A(kData) + " 0:1 ";
  // Three users fill places 1 to 3, so the right half, places 11 to 20, is empty in every row and
  // needs only its number.
  auto row = [&](const std::string& left_no, int left_colour, const std::string& left,
                 const std::string& right_no) {
    return A(kBorder) + "\xB3" + A(kNo) + left_no + A(left_colour) + left + A(kBorder) + "\xB3" +
           A(kNo) + right_no + A(kName) + empty + A(kBorder) + "\xB3" + rule_end;
  };
  std::string heading = A(kBorder) + "\xB3" + A(kSubtitle) + "  #  Name" + R(' ', 22) + "Ratio ";

  // Place 3 appears twice, first masked behind the B and X codes, then with the real name behind
  // L. Its codes come straight after the line end of the row before, while rows 1 and 2 have none.
  std::string expected =
      "\x0C\x0B" + A(kBorder) + "\xDA" + R('\xC4', 75) + "\xBF\r\n" +
      "\xB3" + A(kBbs) + " Velmor Test BBS" + R(' ', 22) + A(kTitle) + R(' ', 20) +
      "Worst File Ratio " + A(kBorder) + "\xB3\r\n" +
      "\xC3" + R('\xC4', 37) + "\xC2" + R('\xC4', 37) + "\xB4" + rule_end +
      heading + heading + A(kBorder) + "\xB3" + rule_end +
      A(kBorder) + "\xC3" + R('\xC4', 37) + "\xC5" + R('\xC4', 37) + "\xB4" + rule_end +
      row("  1 ", kName, " Alice " + A(kDots) + R('.', 20) + A(kData) + " 12:1 ", " 11 ") +
      row("  2 ", kName, "+Bob " + A(kDots) + R('.', 23) + A(kData) + " 7:1 ", " 12 ") +
      "\x10" "BS\x10" "XS" +
      row("  3 ", kHidden, " " + R('*', 19) + " " + A(kDots) + R('.', 7) + A(kData) + " 5:1 ",
          " 13 ") +
      "\x10" "LS" +
      row("  3 ", kRealName, " Carol " + A(kDots) + R('.', 21) + A(kData) + " 5:1 ", " 13 ");
  // The remaining seven rows are empty on both sides but still numbered, so the frame keeps its
  // ten rows however few users there are.
  for (int place = 4; place <= 10; ++place) {
    char left[8], right[8];
    std::snprintf(left, sizeof left, " %2d ", place);
    std::snprintf(right, sizeof right, " %2d ", place + 10);
    expected += row(left, kName, empty, right);
  }
  expected += A(kBorder) + "\xC0" + R('\xC4', 37) + "\xC1" + R('\xC4', 37) + "\xD9" + rule_end +
              A(3) + "   " + A(kShadow) + R('\xB0', 76) + "\r\n" +
              A(3) + R(' ', 26) + A(kPressEnter) + "\x01" + A(kReset);

  EXPECT_EQ(report(4, table), expected);
}

// The directory does not exist, so opening fails. The call has to return normally and must not
// create the directory.
TEST_F(TopReportTest, AReportThatCannotBeOpenedIsSkipped) {
  write_top_report(dir.path() + "/missing/", 0, new_top_table(0));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
}

}  // namespace
}  // namespace velmor
