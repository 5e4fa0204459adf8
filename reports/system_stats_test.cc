/*
 * Checks the statistics report at three levels: single number cells, the length of the period, and
 * the bytes of complete files. The fixture gives each colour a known value in the process-wide
 * settings, runs the writer into a temporary directory and reads the result back. Expected texts
 * are built from small helpers that spell out the writer's colour and repeat sequences, so a
 * change in how the writer packs its output shows up here as well as a change in the report.
 */
#include "reports/system_stats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/clock.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;

// The braces build the string from single characters, so an attribute of 0 would stay in it as a
// byte.
std::string A(int attr) { return std::string{'\x16', '\x01', static_cast<char>(attr)}; }
std::string R(char c, int n) { return std::string{'\x19', c, static_cast<char>(n)}; }

// The values all differ, so text sent in the wrong colour cannot match by accident.
constexpr int kBorder = 0x09, kShadow = 0x08, kBbs = 0x1E, kTitle = 0x1F, kSubtitle = 0x0E,
              kData = 0x2F, kFromDate = 0x4E, kPressEnter = 0x8E, kReset = 0x05;

class SystemStatsTest : public ::testing::Test {
 protected:
  // Settings are shared by the whole process; resetting before and after keeps one test's colours
  // and baseline out of the next.
  void SetUp() override {
    test::reset_process_state();
    Settings& s = settings();
    s.colours[colour::repborder] = kBorder;
    s.colours[colour::repshadow] = kShadow;
    s.colours[colour::repbbs] = kBbs;
    s.colours[colour::reptitle] = kTitle;
    s.colours[colour::repsubtitle] = kSubtitle;
    s.colours[colour::repdata] = kData;
    s.colours[colour::repfromdate] = kFromDate;
    s.colours[colour::pressenter] = kPressEnter;
    s.colours[colour::resetcolour] = kReset;
    s.timeout = 0;
    set_text(s.bbsname, "Velmor Test BBS");
  }
  void TearDown() override { test::reset_process_state(); }

  template <typename F>
  std::string written(F&& write) {
    return test::written(dir.file("scratch"), write);
  }

  // The directory has to exist before the report is written. The period ends at `lastrun`, so a
  // test sets that and `statsfrom` before calling this.
  std::string report(const UserTotals& totals) {
    std::filesystem::create_directory(dir.file("out"));
    write_system_stats(dir.path() + "/out/", totals, settings().lastrun);
    return read_file(dir.path() + "/out/vl_sys.bbs");
  }

  ScopedTempDir dir;
};

// The whole numbers cover both widths, zero groups inside a number and the 32-bit maximum. The
// tenths case 125 is not wide and still fills 14 columns: nine blanks and "12.5 ".
TEST_F(SystemStatsTest, NumberCells) {
  struct Case {
    uint32_t value;
    bool tenths, border, wide;
    std::string text;  // packed: runs of four or more blanks are repeats
  } cases[] = {
      {1234567, false, false, true, R(' ', 4) + "1,234,567 "},
      {0, false, false, true, R(' ', 12) + "0 "},
      {3000000000u, false, false, true, "3,000,000,000 "},
      {4294967295u, false, false, true, "4,294,967,295 "},
      {123456, true, false, true, R(' ', 5) + "12,345.6 "},
      {125, true, false, false, R(' ', 9) + "12.5 "},
      {0, true, false, true, R(' ', 10) + "0.0 "},
      {57, false, false, false, R(' ', 9) + "57 "},
      {1000000, false, false, false, "  1,000,000 "},
      {1005, false, false, false, R(' ', 6) + "1,005 "},
      {42, false, true, true, A(kBorder) + "\xB3" + A(kData) + R(' ', 11) + "42 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&] { write_number_cell(c.value, c.tenths, c.border, c.wide); }), c.text)
        << c.value;
  }
}

TEST(StatsPeriod, CountsDaysAndNeverLessThanOne) {
  // In turn: whole days, ten days less 43200 seconds or half a day, and 49900 seconds, which is
  // under a day and so counts as 1.
  EXPECT_DOUBLE_EQ(stats_period({728737, 0}, {728747, 0}), 10.0);
  EXPECT_DOUBLE_EQ(stats_period({728737, 43200}, {728747, 0}), 9.5);
  EXPECT_DOUBLE_EQ(stats_period({728747, 100}, {728747, 50000}), 1.0);
  // The first scan: statsfrom was just set, after lastrun (or none).
  EXPECT_DOUBLE_EQ(stats_period({728747, 100}, {0, 0}), 1.0);
}

// The statistics began on 5 March 1995 and the previous run ended ten days
// later; 25 calls, no downloads and 2000 Kb of uploads since the baseline.
TEST_F(SystemStatsTest, GoldenReport) {
  // Both stamps have the same second of the day, which makes the period exactly 10 days and the
  // averages easy to check by hand.
  Settings& s = settings();
  s.statsfrom = Stamp{day_number(1995, 3, 5), 3600};
  s.lastrun = Stamp{day_number(1995, 3, 15), 3600};
  s.basecalls = 100;
  s.basednkb = 1234567;
  s.baseupkb = 1000;
  s.newusers = 5;
  // In order: active, inactive, calls, downloads and uploads. Calls grow by 125 - 100 = 25, giving
  // 2.5, 17.5 and 75.0; uploads grow by 2000, giving 200.0, 1,400.0 and 6,000.0. Downloads equal
  // their baseline, so the total prints beside averages of 0.0.
  UserTotals totals{57, 3, 125, 1234567, 3000};

  const std::string end = A(kShadow) + "\xB0\xB0\r\n";
  const std::string bar = A(kBorder) + "\xB3";
  auto cell = [&](const std::string& text) { return bar + A(kData) + text; };
  // Blank columns still carry the label and data colours between borders, as write_stats_rule
  // gives the spacer.
  const std::string spacer = bar + A(kSubtitle) + R(' ', 15) + cell(R(' ', 14)) +
                             cell(R(' ', 14)) + cell(R(' ', 14)) + cell(R(' ', 14)) + bar + end;
  // A colour appears only where it changes, so the first ruling line has none: the title row ended
  // in the border colour. Runs join across calls as well; in the bottom line three fills of 14 and
  // two joints of the same character become one repeat of 44.
  std::string expected =
      "\x0C" + A(kBorder) + "\xDA" + R('\xC4', 75) + "\xBF\r\n" +
      "\xB3" + A(kBbs) + " Velmor Test BBS" + R(' ', 22) + A(kTitle) + R(' ', 24) +
      "System Stats " + A(kBorder) + "\xB3\r\n" +
      "\xC3" + R('\xC4', 15) + "\xC2" + R('\xC4', 14) + "\xC2" + R('\xC4', 14) + "\xC2" +
      R('\xC4', 14) + "\xC2" + R('\xC4', 14) + "\xB4" + end +
      bar + A(kFromDate) + "* From  5/03/95" + bar + A(kSubtitle) + R(' ', 4) + "Totals" +
      R(' ', 4) + bar + A(kSubtitle) + "   Avg/Day" + R(' ', 4) + bar + A(kSubtitle) +
      "   Avg/Week   " + bar + A(kSubtitle) + "  Avg/Month   " + bar + end +
      A(kBorder) + "\xC3" + R('\xC4', 15) + "\xC5" + R('\xC4', 14) + "\xC5" + R('\xC4', 14) +
      "\xC5" + R('\xC4', 14) + "\xC5" + R('\xC4', 14) + "\xB4" + end +
      bar + A(kSubtitle) + " Calls" + R(' ', 9) + cell(R(' ', 10) + "125 ") +
      cell(R(' ', 10) + "2.5 ") + cell(R(' ', 9) + "17.5 ") + cell(R(' ', 9) + "75.0 ") + bar +
      end + spacer +
      bar + A(kSubtitle) + " Downloads(Kb) " + cell(R(' ', 4) + "1,234,567 ") +
      cell(R(' ', 10) + "0.0 ") + cell(R(' ', 10) + "0.0 ") + cell(R(' ', 10) + "0.0 ") + bar +
      end + spacer +
      bar + A(kSubtitle) + " Uploads (Kb)  " + cell(R(' ', 8) + "3,000 ") +
      cell(R(' ', 8) + "200.0 ") + cell(R(' ', 6) + "1,400.0 ") + cell(R(' ', 6) + "6,000.0 ") +
      bar + end + spacer +
      bar + A(kFromDate) + "*" + A(kSubtitle) + "New Users" + R(' ', 5) + cell(R(' ', 12) + "5 ") +
      cell(R(' ', 10) + "0.5 ") + cell(R(' ', 10) + "3.5 ") + cell(R(' ', 9) + "15.0 ") + bar +
      end +
      bar + R(' ', 15) + "\xB3" + R(' ', 14) + "\xC3" + R('\xC4', 14) + "\xC1" + R('\xC4', 14) +
      "\xC1" + R('\xC4', 14) + "\xB4" + end +
      bar + A(kSubtitle) + " Users" + R(' ', 9) + cell(R(' ', 11) + "60 ") + bar + A(kData) +
      " Active:" + R(' ', 10) + "57  InActive:" + R(' ', 11) + "3 " + bar + end +
      A(kBorder) + "\xC0" + R('\xC4', 15) + "\xC1" + R('\xC4', 14) + "\xC1" + R('\xC4', 44) +
      "\xD9" + end +
      A(3) + "   " + A(kShadow) + R('\xB0', 76) + "\r\n" +
      A(3) + A(kPressEnter) + "\x01" + A(kReset);

  EXPECT_EQ(report(totals), expected);
}

// A period of one day makes the week 7 and the month 30 times the growth;
// far beyond what a cell holds the average stays at the largest value.
TEST_F(SystemStatsTest, AveragesBeyondThirtyTwoBitsStayAtTheLargest) {
  Settings& s = settings();
  // Equal stamps give a period of 0, which is raised to 1 day.
  s.statsfrom = Stamp{day_number(2024, 6, 1), 0};
  s.lastrun = s.statsfrom;
  s.basecalls = 0;
  UserTotals totals{1, 0, 0, 0, 300000000u};
  std::string out = report(totals);
  // 300,000,000 Kb a day is 3,000,000,000 tenths and still fits 32 bits. Seven times that does
  // not, so week and month both show 4294967295 tenths.
  EXPECT_NE(out.find(" Uploads (Kb)  " + A(kBorder) + "\xB3" + A(kData) + "  300,000,000 " +
                     A(kBorder) + "\xB3" + A(kData) + "300,000,000.0 " + A(kBorder) + "\xB3" +
                     A(kData) + "429,496,729.5 " + A(kBorder) + "\xB3" + A(kData) +
                     "429,496,729.5 "),
            std::string::npos);
}

}  // namespace
}  // namespace velmor
