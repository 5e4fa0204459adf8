#include "reports/node_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"

namespace velmor::test {
namespace {

// A figure line as the screen shows it: the percentage from column 13 and
// the bar of half blocks after "% │".
struct Shown {
  std::string label;
  // -1 marks a line that was missing or too short, so it cannot pass for a real figure of 0.
  int percent = -1;
  long bar = -1;
};

Shown shown(const std::string& line) {
  Shown s;
  if (line.size() < 75) return s;
  // 3 columns of margin and the frame character come before the label, which is 9 wide; the
  // percentage therefore starts at 13.
  s.label = line.substr(4, 9);
  // A percentage above 999 is printed whole and moves the bar along.
  size_t percent_end = line.find('%', 13);
  s.percent = std::stoi(line.substr(13, percent_end - 13));
  // Skips the percent sign, the blank and the axis. Measured from the sign, the bar is found even
  // when 1000 % has moved it by one column.
  std::string bar = line.substr(percent_end + 3, 53);
  // Both glyphs are counted, so one parser serves average and peak lines.
  s.bar = std::count(bar.begin(), bar.end(), '\xDC') + std::count(bar.begin(), bar.end(), '\xDF');
  return s;
}

std::vector<UsageRow> week_of(const UsageRow& day) { return std::vector<UsageRow>(7, day); }

class NodeReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_state();
    set_usage_settings(1, 16);
  }
  void TearDown() override { reset_process_state(); }

  std::vector<std::string> report_lines() {
    write_node_report("");
    return plain_lines(read_file("vl_node.bbs"));
  }
  // Average and peak line of node i (1..lines); node 0 gives the System and
  // Overall lines.
  std::pair<Shown, Shown> figures(const std::vector<std::string>& lines, int node) {
    // Five lines come before the figures: top rule, title, rule, legend and an empty row. With two
    // lines set, node 1 is at 5, node 2 at 7 and the system at 9.
    size_t at = 5 + 2 * static_cast<size_t>(node == 0 ? settings().lines : node - 1);
    if (lines.size() < at + 2) return {};
    return {shown(lines[at]), shown(lines[at + 1])};
  }

  ScopedTempDir dir_;
  // Declared after dir_ because it is initialised from its path; it is also destroyed first, while
  // the directory object still exists.
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(NodeReportTest, FiguresOfOneNode) {
  struct Case {
    UsageRow day;
    // In the first case each hour sums to 210: 21050 / 60 = 350, / 7 = 50 percent, and the bar is
    // 10946 / 60 = 182, / 7 = 26. In the last, 4200 minutes in one hour average 175, which gives
    // 292 / 7 = 41.
    int avg_percent, avg_bar, peak_percent, peak_bar;
  } cases[] = {
      {every_hour(30), 50, 26, 50, 26},
      // 420 in hour 20: avg 17, (1700 + 50) / 60 / 7 = 4.
      {at_hours({{20, 60}}), 4, 2, 100, 52},
      // More than an hour holds (a damaged file): the bar stops at 52.
      {at_hours({{0, 600}}), 41, 21, 1000, 52},
  };
  for (const Case& c : cases) {
    write_usage_days(1, week_of(c.day));
    auto [avg, peak] = figures(report_lines(), 1);
    EXPECT_EQ(avg.label, " Node  1 ");
    EXPECT_EQ(avg.percent, c.avg_percent);
    EXPECT_EQ(avg.bar, c.avg_bar);
    EXPECT_EQ(peak.label, "         ");
    EXPECT_EQ(peak.percent, c.peak_percent);
    EXPECT_EQ(peak.bar, c.peak_bar);
  }
}

TEST_F(NodeReportTest, SystemLinesShowAnAverageNode) {
  settings().lines = 2;
  write_usage_days(1, week_of(every_hour(30)));
  write_usage_days(2, week_of(every_hour(30)));
  // The two nodes add up to 420 an hour, which alone would be 100 %; dividing by 2 nodes brings it
  // back to 50.
  auto [system, overall] = figures(report_lines(), 0);
  EXPECT_EQ(system.label, " System  ");
  EXPECT_EQ(system.percent, 50);
  EXPECT_EQ(system.bar, 26);
  EXPECT_EQ(overall.label, " Overall ");
  EXPECT_EQ(overall.percent, 50);
  EXPECT_EQ(overall.bar, 26);
}

TEST_F(NodeReportTest, EveryNodeIsDividedByTheMostDays) {
  // Node 2 came two days ago: its 60 minutes an hour are shared by 7 days.
  settings().lines = 2;
  write_usage_days(1, week_of(every_hour(30)));
  write_usage_days(2, {every_hour(30), every_hour(30)});
  std::vector<std::string> lines = report_lines();
  // The heading shows the same day count that divides the figures, here that of node 1.
  EXPECT_NE(lines[1].find("(Last  7 Days)"), std::string::npos) << lines[1];
  auto [avg, peak] = figures(lines, 2);
  // 60 minutes in all: 6050 / 60 = 100, / 7 = 14 percent; the bar is 3146 / 60 = 52, / 7 = 7.
  EXPECT_EQ(avg.percent, 14);
  EXPECT_EQ(avg.bar, 7);
}

// Nodes 1, 2 and 10 (kept for the sysop) with lines 2: node 10 has had
// calls, so it is listed after them and the system lines share its minutes.
TEST_F(NodeReportTest, ANodeAboveLinesWithAUsageFileIsListed) {
  settings().lines = 2;
  write_usage_days(1, week_of(every_hour(30)));
  write_usage_days(2, week_of(every_hour(30)));
  write_usage_days(10, week_of(every_hour(60)));
  std::vector<std::string> lines = report_lines();
  ASSERT_GE(lines.size(), 13u);
  Shown node10 = shown(lines[9]);
  EXPECT_EQ(node10.label, " Node 10 ");
  EXPECT_EQ(node10.percent, 100);
  // 120 minutes an hour over 3 nodes.
  Shown system = shown(lines[11]);
  EXPECT_EQ(system.label, " System  ");
  EXPECT_EQ(system.percent, 66);
}

TEST_F(NodeReportTest, NoDayOrNoNodeShowsZero) {
  write_file(usage_file_name(1), std::string(100, '\0'));  // slot 0 only
  std::vector<std::string> lines = report_lines();
  EXPECT_NE(lines[1].find("(Last  0 Days)"), std::string::npos) << lines[1];
  for (int node : {1, 0}) {
    auto [avg, peak] = figures(lines, node);
    EXPECT_EQ(avg.percent, 0) << node;
    EXPECT_EQ(avg.bar, 0) << node;
    EXPECT_EQ(peak.percent, 0) << node;
    EXPECT_EQ(peak.bar, 0) << node;
  }

  // No node at all: lines 0, and no usage file that would add one.
  settings().lines = 0;
  std::remove(usage_file_name(1).c_str());
  lines = report_lines();
  ASSERT_GE(lines.size(), 7u);
  auto [system, overall] = figures(lines, 0);
  EXPECT_EQ(system.label, " System  ");
  EXPECT_EQ(system.percent, 0);
  EXPECT_EQ(overall.percent, 0);
  EXPECT_EQ(overall.bar, 0);
}

TEST_F(NodeReportTest, ReportBytes) {
  // Node 1: 30 minutes in every hour; node 2: hour 20 only. The system sums
  // 210 an hour and 630 in hour 20: avg 227, peak 630, over 7 days and 2 nodes.
  settings().lines = 2;
  write_usage_days(1, week_of(every_hour(30)));
  write_usage_days(2, week_of(at_hours({{20, 60}})));
  write_node_report("");

  // Each part of the chart has a colour value of its own, so two swapped colours change the bytes.
  const std::string c3 = colour_of(3), bbs = colour_of(0x21), title = colour_of(0x22),
                    sub = colour_of(0x23), border = colour_of(0x24), shadow = colour_of(0x25),
                    axis = colour_of(0x26), even = colour_of(0x27), odd = colour_of(0x28),
                    labsides = colour_of(0x2A), labbottom = colour_of(0x2B),
                    press = colour_of(0x0E), reset = colour_of(0x07);
  const std::string left = c3 + "   " + border + "\xB3";
  const std::string right = border + "\xB3" + shadow + "\xB0\xB0\r\n";
  // Builds a whole figure line; n columns of bar and 53 - n blanks keep the width constant.
  auto line = [&](const std::string& label, const std::string& bar_colour, const char* percent,
                  char block, int n) {
    return left + labsides + label + bar_colour + percent + axis + "\xB3" + bar_colour +
           run(block, n) + run(' ', 53 - n) + labsides + " " + right;
  };
  // "Test BBS" is padded to 30 and followed by a blank, hence 23; "Node Usage" is set right in 22
  // after a blank, hence 13. The system average of 227 gives 22750 / 60 = 379, / 7 = 54, / 2 = 27
  // percent, and the peak of 630 gives 1050, 150 and then 75.
  std::string expected =
      "\x0C" + c3 + "   " + border + "\xDA\x19\xC4\x46\xBF\r\n" +
      left + bbs + " Test BBS" + run(' ', 23) + sub + "(Last  7 Days)" + title + run(' ', 13) +
          "Node Usage " + border + "\xB3\r\n" +
      c3 + "   " + border + "\xC3\x19\xC4\x46\xB4" + shadow + "\xB0\xB0\r\n" +
      left + sub + run(' ', 29) + even + "\xDC\xDC\xDC" + sub + " = Average Usage" + run(' ', 4) +
          odd + "\xDF\xDF\xDF" + sub + " = Peak Usage  " + right +
      left + sub + run(' ', 70) + right +
      line(" Node  1 ", even, "  50% ", '\xDC', 26) +
      line(run(' ', 9), odd, "  50% ", '\xDF', 26) +
      line(" Node  2 ", even, "   4% ", '\xDC', 2) +
      line(run(' ', 9), odd, " 100% ", '\xDF', 52) +
      line(" System  ", even, "  27% ", '\xDC', 14) +
      line(" Overall ", odd, "  75% ", '\xDF', 39) +
      left + labsides + run(' ', 15) + axis + "\xC0\x19\xC4\x34" + labsides + "  " + right +
      left + labsides + run(' ', 15) + labbottom + " 0%" + run(' ', 46) + "100%  " + right +
      c3 + "   " + border + "\xC0\x19\xC4\x46\xD9" + shadow + "\xB0\xB0\r\n" +
      reset + run(' ', 6) + shadow + "\x19\xB0\x47\r\n" +
      c3 + press + "\x01" + reset;
  EXPECT_EQ(read_file("vl_node.bbs"), expected);
}

}  // namespace
}  // namespace velmor::test
