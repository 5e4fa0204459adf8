#include "reports/node_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/screen.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"
#include "reports/usage_table.h"

namespace velmor {
namespace {

constexpr int kNodeReport = 21;
// The axis under the chart is drawn 52 wide and figure_line pads to 53, so a change here must be
// made there too.
constexpr long kFullBar = 52;

// Share of the hour in use, as a percentage and as a bar of up to 52
// columns, from minutes summed over `days` days and shared by `nodes`.
// With no day or no node there is nothing to share: 0 % and no bar.
struct Figure {
  long percent = 0;
  int bar = 0;
};

// Each division drops its remainder, so their order counts. 17 minutes over 7 days and one node:
// 1750 / 60 = 29, / 7 = 4 percent; the bar is 910 / 60 = 15, / 7 = 2 columns.
Figure figure(int64_t minutes, int days, int nodes) {
  Figure f;
  if (days <= 0 || nodes <= 0) return f;
  f.percent = static_cast<long>((minutes * 100 + 50) / 60 / days / nodes);
  int64_t bar = (minutes * kFullBar + kFullBar / 2) / 60 / days / nodes;
  // Only the bar is limited, the percentage is not. 4200 minutes over 7 days print as 1000 %,
  // while the bar of 520 is cut to 52, which keeps the padding in figure_line positive.
  f.bar = static_cast<int>(std::clamp<int64_t>(bar, 0, kFullBar));
  return f;
}

// Leaves the border colour set, so callers draw the frame character straight after it.
void margin_and_border(const Settings& s) {
  disp_colour(3);
  disp_text("   ");
  disp_colour(s.attr(colour::usageborder));
}

void right_border(const Settings& s) {
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::usageshadow));
  disp_text("\xB0\xB0");
  disp_newline();
}

// Writes the repeat sequence itself: 70 is its count byte, so five bytes show as 72 columns. The
// colour must already be set.
void rule(uint8_t left, uint8_t right) {
  disp_char(left);
  disp_char(kAvatarRepeat);
  disp_char(0xC4);
  disp_char(70);
  disp_char(right);
}

// One figure line: the 9-column label, the percentage and the bar, drawn
// with the lower half block for an average and the upper for a peak.
void figure_line(const Settings& s, const char* label, const Figure& f, bool average) {
  const uint8_t bar_colour = s.attr(average ? colour::usageevenbars : colour::usageoddbars);
  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagelabsides));
  disp_text(label);
  disp_colour(bar_colour);
  // The inside of the frame is 70 columns: 9 of label, 6 of percentage, the axis, 53 of bar and
  // padding, and a last blank. A percentage above 999 widens the line.
  disp_printf(" %3ld", f.percent);
  disp_text("% ");
  disp_colour(s.attr(colour::usageaxis));
  disp_text("\xB3");
  disp_colour(bar_colour);
  disp_fill(average ? 0xDC : 0xDF, f.bar);
  disp_fill(' ', 53 - f.bar);
  disp_colour(s.attr(colour::usagelabsides));
  disp_text(" ");
  right_border(s);
}

struct RowFigures {
  int64_t avg = 0;
  int64_t peak = 0;
};

RowFigures row_figures(const UsageRow& sums) {
  RowFigures r;
  int64_t total = 0;
  // Summed in 64 bits because 24 hours of 32-bit minutes could overflow the narrower type.
  for (int32_t m : sums) total += m;
  r.avg = total / 24;
  // The peak is the highest hour after the days are added up, not the busiest hour of a single
  // day.
  r.peak = *std::max_element(sums.begin(), sums.end());
  return r;
}

}  // namespace

NodeReportFigures node_report_figures() {
  const std::vector<int> nodes = usage_nodes();
  const int node_count = static_cast<int>(nodes.size());
  NodeReportFigures f;
  f.days = gather_usage(7);
  const UsageTable& table = usage_table();
  for (int i : nodes) {
    RowFigures r = row_figures(table.sums[static_cast<size_t>(i)]);
    f.nodes.push_back({i, figure(r.avg, f.days, 1).percent, figure(r.peak, f.days, 1).percent});
  }
  RowFigures sys = row_figures(table.sums[0]);
  f.system = {0, figure(sys.avg, f.days, node_count).percent,
              figure(sys.peak, f.days, node_count).percent};
  return f;
}

void write_node_report(const std::string& report_dir) {
  const Settings& s = settings();
  const ReportRow& report = report_table(kNodeReport);
  const std::vector<int> nodes = usage_nodes_logged();
  const int node_count = static_cast<int>(nodes.size());
  auto file = report_open(report_dir, report.file_name, report.title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  const int days = gather_usage(7);
  const UsageTable& table = usage_table();
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));

  margin_and_border(s);
  rule(0xDA, 0xBF);
  disp_newline();

  std::string bbs(text_of(s.bbsname));
  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagebbs));
  disp_printf(" %-30s ", bbs.c_str());
  disp_colour(s.attr(colour::usagesubtitle));
  disp_printf("(Last %2d Days)", days);
  disp_colour(s.attr(colour::usagetitle));
  disp_printf(" %22s ", report.title);
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  disp_newline();

  margin_and_border(s);
  rule(0xC3, 0xB4);
  disp_colour(s.attr(colour::usageshadow));
  disp_text("\xB0\xB0");
  disp_newline();

  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagesubtitle));
  disp_fill(' ', 29);
  // The legend's glyphs are those of the bars: lower half blocks for an
  // average, upper for a peak.
  disp_colour(s.attr(colour::usageevenbars));
  disp_text("\xDC\xDC\xDC");
  disp_colour(s.attr(colour::usagesubtitle));
  disp_text(" = Average Usage    ");
  disp_colour(s.attr(colour::usageoddbars));
  disp_text("\xDF\xDF\xDF");
  disp_colour(s.attr(colour::usagesubtitle));
  disp_text(" = Peak Usage  ");
  right_border(s);

  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagesubtitle));
  disp_fill(' ', 70);
  right_border(s);

  for (int i : nodes) {
    RowFigures r = row_figures(table.sums[static_cast<size_t>(i)]);
    char label[24];
    std::snprintf(label, sizeof label, " Node%3d ", i);
    figure_line(s, label, figure(r.avg, days, 1), true);
    figure_line(s, "         ", figure(r.peak, days, 1), false);
  }
  // The system lines show an average node, not the sum of the nodes.
  RowFigures sys = row_figures(table.sums[0]);
  figure_line(s, " System  ", figure(sys.avg, days, node_count), true);
  figure_line(s, " Overall ", figure(sys.peak, days, node_count), false);

  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagelabsides));
  disp_fill(' ', 15);
  disp_colour(s.attr(colour::usageaxis));
  disp_char(0xC0);
  disp_fill(0xC4, 52);
  disp_colour(s.attr(colour::usagelabsides));
  disp_text("  ");
  right_border(s);

  margin_and_border(s);
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagelabsides));
  disp_fill(' ', 15);
  disp_colour(s.attr(colour::usagelabbottom));
  disp_text(" 0%                                              100%  ");
  right_border(s);

  margin_and_border(s);
  rule(0xC0, 0xD9);
  disp_colour(s.attr(colour::usageshadow));
  disp_text("\xB0\xB0");
  disp_newline();

  disp_colour(s.attr(colour::resetcolour));
  disp_fill(' ', 6);
  disp_colour(s.attr(colour::usageshadow));
  disp_fill(0xB0, 71);
  disp_newline();

  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace velmor
