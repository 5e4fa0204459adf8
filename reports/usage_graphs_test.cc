#include "reports/usage_graphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/activity_log.h"
#include "config/settings.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"

namespace velmor::test {
namespace {

// Screen columns of the bar rows: margin, border, label and axis take 12,
// then two columns for an even hour and three for an odd one, and one blank
// after hour 11.
std::string hour_cell(const std::string& row, int h) {
  size_t at = 12 + static_cast<size_t>(h / 2) * 5 + (h % 2 ? 2 : 0) + (h >= 12 ? 1 : 0);
  return row.substr(at, h % 2 ? 3 : 2);
}

// One node's day of the golden graph: 60, 45, 30 and 15 minutes in hours 0,
// 1, 12 and 13, 10 in every other hour; 350 in all, an average of 14.
UsageRow golden_day() {
  UsageRow day = every_hour(10);
  day[0] = 60;
  day[1] = 45;
  day[12] = 30;
  day[13] = 15;
  return day;
}

bool is_bar(const std::string& cell) { return cell == "\xDB\xDB" || cell == "\xDE\xDB\xDD"; }

class UsageGraphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_state();
    set_usage_settings(1, 5);
  }
  void TearDown() override { reset_process_state(); }

  // The bar rows of a graph, top row first.
  std::vector<std::string> bar_rows(const std::string& name) {
    std::vector<std::string> lines = plain_lines(read_file(dir_.file(name)));
    int rows = settings().usagelines;
    if (lines.size() < static_cast<size_t>(3 + rows)) return {};
    return {lines.begin() + 3, lines.begin() + 3 + rows};
  }

  ScopedTempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(UsageGraphsTest, RowsOutsideFiveToFiftyBecomeSixteenInTheSettings) {
  write_usage_days(1, {every_hour(30)});
  struct Case {
    int usagelines, rows;
  } cases[] = {{3, 16}, {4, 16}, {5, 5}, {50, 50}, {51, 16}, {-1, 16}};
  for (const Case& c : cases) {
    settings().usagelines = c.usagelines;
    write_usage_graphs("", false, false);
    std::vector<std::string> lines = plain_lines(read_file("vl_use1.bbs"));
    // Three heading lines, the bar rows, four foot lines and the prompt.
    EXPECT_EQ(lines.size(), static_cast<size_t>(3 + c.rows + 4 + 1)) << c.usagelines;
    EXPECT_EQ(settings().usagelines, c.rows) << c.usagelines;
  }
}

TEST_F(UsageGraphsTest, PeriodOfZeroDaysHasNoGraph) {
  write_usage_days(1, {every_hour(30)});
  settings().usagedays1 = 7;
  settings().usagedays2 = 0;
  settings().usagedays3 = 90;
  write_usage_graphs("", false, false);
  write_usage_graphs("", true, false);
  EXPECT_TRUE(exists("vl_use1.bbs"));
  EXPECT_FALSE(exists("vl_use2.bbs"));
  EXPECT_TRUE(exists("vl_use3.bbs"));
  EXPECT_TRUE(exists("vl_01u1.bbs"));
  EXPECT_FALSE(exists("vl_01u2.bbs"));
  EXPECT_TRUE(exists("vl_01u3.bbs"));
}

TEST_F(UsageGraphsTest, NoDayInAnyFileWritesNothing) {
  write_file(usage_file_name(1), std::string(100, '\0'));  // slot 0 only
  write_usage_graphs("", false, false);
  write_usage_graphs("", true, false);
  EXPECT_FALSE(exists("vl_use1.bbs"));
  EXPECT_FALSE(exists("vl_01u1.bbs"));

  settings().lines = 0;
  write_usage_graphs("", false, false);
  EXPECT_FALSE(exists("vl_use1.bbs"));
}

TEST_F(UsageGraphsTest, NodeWithThreeDaysIsShownOverThreeDays) {
  write_usage_days(1, {at_hours({{0, 60}}), at_hours({{0, 60}}), at_hours({{0, 60}})});
  settings().usagedays1 = 7;
  write_usage_graphs("", true, false);
  std::vector<std::string> lines = plain_lines(read_file("vl_01u1.bbs"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[1].find("( 3 Days/Node  1)"), std::string::npos) << lines[1];
  // 100 % is 180 minutes: the top row (top 179) reads 5.4 / 5 x 179 / 180.
  EXPECT_EQ(lines[3].substr(4, 5), " 107%");
}

TEST_F(UsageGraphsTest, NodeGraphsAreNamedByHexNodeAndPeriod) {
  settings().lines = 10;
  settings().usagedays3 = 90;
  for (int node = 1; node <= 10; ++node) write_usage_days(node, {every_hour(node)});
  log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
  write_usage_graphs("", true, false);
  write_usage_graphs("", false, false);
  log_close();
  EXPECT_TRUE(exists("vl_0Au1.bbs"));
  EXPECT_TRUE(exists("vl_0Au3.bbs"));
  EXPECT_TRUE(exists("vl_09u3.bbs"));
  EXPECT_FALSE(exists("vl_10u3.bbs"));
  std::string log = read_file(dir_.file("test.log"));
  EXPECT_NE(log.find(" * Node 10\r\n"), std::string::npos);
  EXPECT_NE(log.find(" * System\r\n"), std::string::npos);
  std::vector<std::string> lines = plain_lines(read_file("vl_0Au3.bbs"));
  EXPECT_NE(lines[1].find("( 1 Days/Node 10)"), std::string::npos) << lines[1];
}

TEST_F(UsageGraphsTest, NoMinutesDrawsNoBarAndNoAverageMark) {
  write_usage_days(1, {every_hour(0)});
  write_usage_graphs("", false, false);
  std::vector<std::string> rows = bar_rows("vl_use1.bbs");
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find('\xDB'), std::string::npos) << row;
    EXPECT_EQ(row.find("<*"), std::string::npos) << row;
  }
}

TEST_F(UsageGraphsTest, TopBarReachesTheTopRow) {
  // Top 60 is taken as 59, so the top row of 18 has threshold 59.
  settings().usagelines = 18;
  write_usage_days(1, {at_hours({{5, 60}, {4, 59}})});
  write_usage_graphs("", false, false);
  std::vector<std::string> rows = bar_rows("vl_use1.bbs");
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(hour_cell(rows[0], 5), "\xDE\xDB\xDD");
  EXPECT_EQ(hour_cell(rows[0], 4), "  ");
  EXPECT_EQ(hour_cell(rows[1], 4), "\xDB\xDB");
}

TEST_F(UsageGraphsTest, BarsGrowFromTheAxis) {
  // Thresholds of the five rows with top 59: 59, 47, 35, 23, 11.
  write_usage_days(1, {at_hours({{0, 60}, {1, 45}, {12, 30}, {13, 15}, {2, 11}})});
  write_usage_graphs("", false, false);
  std::vector<std::string> rows = bar_rows("vl_use1.bbs");
  ASSERT_EQ(rows.size(), 5u);
  struct Case {
    int hour, height;
  } cases[] = {{0, 5}, {1, 3}, {12, 2}, {13, 1}, {2, 0}, {23, 0}};
  for (const Case& c : cases) {
    for (int k = 5; k >= 1; --k) {
      EXPECT_EQ(is_bar(hour_cell(rows[5 - k], c.hour)), k <= c.height)
          << "hour " << c.hour << " row " << k;
    }
  }
}

TEST_F(UsageGraphsTest, AverageMarkStandsOnTheHighestRowBelowTheAverage) {
  struct Case {
    UsageRow day;
    int row;  // index from the top
  } cases[] = {
      // top 29: thresholds 29, 23, 17, 11, 5, all below the average of 30.
      {every_hour(30), 0},
      // avg 350 / 24 = 14; thresholds 59, 47, 35, 23, 11.
      {golden_day(), 4},
  };
  for (const Case& c : cases) {
    write_usage_days(1, {c.day});
    write_usage_graphs("", false, false);
    std::vector<std::string> rows = bar_rows("vl_use1.bbs");
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(rows[i].substr(9, 3), i == c.row ? "<* " : " \xB3 ") << "row " << i;
  }
}

TEST_F(UsageGraphsTest, PeakMarkIsDrawnOnceAboveTheBar) {
  // Hour 3 holds 60 minutes on one day of two: the busiest day scaled to the
  // period is 120, twice the sum. Hour 4 is equally busy on both days.
  write_usage_days(1, {at_hours({{3, 60}, {4, 30}}), at_hours({{4, 30}})});

  write_usage_graphs("", true, true);
  std::vector<std::string> rows = bar_rows("vl_01u1.bbs");
  ASSERT_EQ(rows.size(), 5u);
  // top 119: thresholds 119, 95, 71, 47, 23.
  const char* hour3[] = {" \xC4 ", "   ", "   ", "\xDE\xDB\xDD", "\xDE\xDB\xDD"};
  const char* hour4[] = {"  ", "  ", "  ", "\xDB\xDB", "\xDB\xDB"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(hour_cell(rows[i], 3), hour3[i]) << "row " << i;
    EXPECT_EQ(hour_cell(rows[i], 4), hour4[i]) << "row " << i;
  }

  write_usage_graphs("", true, false);
  rows = bar_rows("vl_01u1.bbs");
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find('\xC4'), std::string::npos) << row;
    EXPECT_TRUE(is_bar(hour_cell(row, 3))) << row;  // top 59 again
  }
}

TEST_F(UsageGraphsTest, SystemGraphPeakIsTheBusiestDayOfAllNodes) {
  // Day 1: 30 + 30 in hour 0 on the two nodes; day 2: nothing. The system's
  // busiest day is 60 of 120 minutes, scaled to 2 days: 120 of 240.
  settings().lines = 2;
  write_usage_days(1, {at_hours({{0, 30}}), every_hour(0)});
  write_usage_days(2, {at_hours({{0, 30}}), every_hour(0)});
  write_usage_graphs("", false, true);
  std::vector<std::string> rows = bar_rows("vl_use1.bbs");
  ASSERT_EQ(rows.size(), 5u);
  // top 119, 100 % is 240: the top label is 5.4 / 5 x 119 / 240 = 53 %.
  EXPECT_EQ(rows[0].substr(4, 5), "  53%");
  // Thresholds 119, 95, 71, 47, 23 against the sum 60 and the peak 120.
  const char* hour0[] = {"\xC4\xC4", "  ", "  ", "\xDB\xDB", "\xDB\xDB"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(hour_cell(rows[i], 0), hour0[i]) << "row " << i;
}

std::string blanks(int n) { return run(' ', n); }

TEST_F(UsageGraphsTest, SystemGraphBytes) {
  settings().usagedays1 = 1;
  write_usage_days(1, {golden_day()});
  write_usage_graphs("", false, false);

  const std::string c3 = colour_of(3), bbs = colour_of(0x21), title = colour_of(0x22),
                    sub = colour_of(0x23), border = colour_of(0x24), shadow = colour_of(0x25),
                    axis = colour_of(0x26), even = colour_of(0x27), odd = colour_of(0x28),
                    avg = colour_of(0x29), labsides = colour_of(0x2A),
                    labbottom = colour_of(0x2B), press = colour_of(0x0E), reset = colour_of(0x07);
  const std::string rule70 = "\x19\xC4\x46", right = border + "\xB3" + shadow + "\xB0\xB0\r\n";
  const std::string even_bar = "\xDB\xDB", odd_bar = "\xDE\xDB\xDD";
  auto row = [&](const char* label, const std::string& mark, const std::string& bars) {
    return c3 + "   " + border + "\xB3" + labsides + label + mark + even + bars + right;
  };
  const std::string plain_axis = axis + " \xB3 ";
  // S is 60; top 60 - 1 = 59; labels (k + 0.4) / 5 x 59 / 60 x 100;
  // thresholds 59, 47, 35, 23, 11; the average 14 lies above only the last.
  std::string expected =
      "\x0C" + c3 + "   " + border + "\xDA" + rule70 + "\xBF\r\n" +
      c3 + "   " + border + "\xB3" + bbs + " Test BBS" + blanks(23) + sub +
          "(Last  1 Days)" + title + blanks(11) + "Weekly Usage " + border + "\xB3\r\n" +
      c3 + "   " + border + "\xC3" + rule70 + "\xB4" + shadow + "\xB0\xB0\r\n" +
      row(" 106%", plain_axis, even_bar + blanks(60)) +
      row("  86%", plain_axis, even_bar + blanks(60)) +
      row("  66%", plain_axis, even_bar + odd + odd_bar + blanks(57)) +
      row("  47%", plain_axis, even_bar + odd + odd_bar + blanks(26) + even + even_bar +
                                   blanks(29)) +
      row("  27%", avg + "<* ", even_bar + odd + odd_bar + blanks(26) + even + even_bar + odd +
                                    odd_bar + blanks(26)) +
      "\x16\x01\x03   " + border + "\xB3" + blanks(6) + axis + "\xC0\x19\xC4\x3E " + right +
      "\x16\x01\x03   " + border + "\xB3" + labbottom + kTestHours + right +
      c3 + "   " + border + "\xC0" + rule70 + "\xD9" + shadow + "\xB0\xB0\r\n" +
      reset + blanks(6) + shadow + "\x19\xB0\x47\r\n" +
      c3 + press + "\x01" + reset;
  EXPECT_EQ(read_file("vl_use1.bbs"), expected);
}

}  // namespace
}  // namespace velmor::test
