#include "reports/usage_graphs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/screen.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"
#include "reports/usage_table.h"

namespace velmor {
namespace {

constexpr uint8_t kRule = 0xC4;  // "─"

// An hour's cell: even hours two columns wide, odd ones three.
constexpr std::string_view kEvenBar = "\xDB\xDB", kOddBar = "\xDE\xDB\xDD";
constexpr std::string_view kEvenPeak = "\xC4\xC4", kOddPeak = " \xC4 ";
constexpr std::string_view kEvenBlank = "  ", kOddBlank = "   ";

// Cuts toward zero; figures from a damaged file stay within an int.
int cut(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, double{INT_MIN}, double{INT_MAX}));
}

void repeat(uint8_t c, uint8_t n) {
  disp_char(kAvatarRepeat);
  disp_char(c);
  disp_char(n);
}

void margin() {
  disp_colour(3);
  disp_text("   ");
}

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::usageshadow));
  disp_text("\xB0\xB0");
}

void draw_heading(const Settings& s, int period, int node, int days) {
  margin();
  disp_colour(s.attr(colour::usageborder));
  disp_char(0xDA);
  repeat(kRule, 70);
  disp_char(0xBF);
  disp_newline();

  std::string bbs(text_of(s.bbsname));
  margin();
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagebbs));
  disp_printf(" %-*s ", node != 0 ? 27 : 30, bbs.c_str());
  disp_colour(s.attr(colour::usagesubtitle));
  if (node != 0)
    disp_printf("(%2d Days/Node%3d)", days, node);
  else
    disp_printf("(Last %2d Days)", days);
  disp_colour(s.attr(colour::usagetitle));
  disp_printf(" %22s ", period_title(s, period).c_str());
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  disp_newline();

  margin();
  disp_colour(s.attr(colour::usageborder));
  disp_char(0xC3);
  repeat(kRule, 70);
  disp_char(0xB4);
  shadow(s);
  disp_newline();
}

void draw_foot(const Settings& s) {
  // The margin of these two lines sets colour 3 as text, so the writer still
  // believes the previous colour to be set.
  disp_text("\x16\x01\x03   ");
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3      ");
  disp_colour(s.attr(colour::usageaxis));
  disp_char(0xC0);
  repeat(kRule, 62);
  disp_char(' ');
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();

  disp_text("\x16\x01\x03   ");
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::usagelabbottom));
  disp_text(text_of(s.usagehrs));
  disp_colour(s.attr(colour::usageborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();

  margin();
  disp_colour(s.attr(colour::usageborder));
  disp_char(0xC0);
  repeat(kRule, 70);
  disp_char(0xD9);
  shadow(s);
  disp_newline();

  disp_colour(s.attr(colour::resetcolour));
  disp_fill(' ', 6);
  disp_colour(s.attr(colour::usageshadow));
  disp_fill(0xB0, 71);
  disp_newline();
}

// Draws one graph from a gathered table; `days` is what the gathering
// returned, `nodes` the number of nodes it added up. A peak mark that is
// drawn clears its entry in the table.
void draw_usage_graph(const std::string& report_dir, int period, int node, bool peaks,
                      UsageTable& table, int days, int nodes) {
  const Settings& s = settings();
  const auto row = static_cast<size_t>(node);
  const UsageRow& sums = table.sums[row];
  UsageRow& marks = table.peaks[row];

  // The minutes that would mean 100 %.
  const long full = 60L * days * (node != 0 ? 1 : nodes);
  int64_t top = *std::max_element(sums.begin(), sums.end());
  if (peaks) top = std::max<int64_t>(top, *std::max_element(marks.begin(), marks.end()));
  int64_t total = 0;
  for (int32_t m : sums) total += m;
  int64_t avg = total / 24;
  if (top > 1) --top;
  if (full <= 0) return;

  const ReportRow& report = report_table(6 + period);
  std::string name = report.file_name;
  if (node != 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "vl_%02Xu%d.bbs", static_cast<unsigned>(node), period);
    name = buf;
  }
  // The progress line names the graph as its heading does.
  std::string title = period_title(s, period);
  auto file = report_open(report_dir, name, title.empty() ? report.title : title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));
  draw_heading(s, period, node, days);

  const int rows = s.usagelines;
  // The threshold is worked in single precision throughout. The label's
  // (k + 0.4) is a double, so the label is worked in double from the same
  // single-precision top.
  const float top_f = static_cast<float>(top);
  for (int k = rows; k >= 1; --k) {
    const int t = cut(static_cast<float>(k) / static_cast<float>(rows) * top_f);
    const int v = cut((k + 0.4) / rows * top_f / static_cast<double>(full) * 100);

    margin();
    disp_colour(s.attr(colour::usageborder));
    disp_text("\xB3");
    disp_colour(s.attr(colour::usagelabsides));
    disp_char(' ');
    disp_number(v, 3);
    disp_char('%');
    if (t < avg) {
      disp_colour(s.attr(colour::usageavgind));
      disp_text("<* ");
      avg = 0;  // the mark stands on the highest row below the average only
    } else {
      disp_colour(s.attr(colour::usageaxis));
      disp_text(" \xB3 ");
    }

    disp_colour(s.attr(colour::usageevenbars));
    for (size_t h = 0; h < 24; ++h) {
      const bool even = h % 2 == 0;
      const uint8_t bar_colour = s.attr(even ? colour::usageevenbars : colour::usageoddbars);
      if (t < sums[h]) {
        disp_colour(bar_colour);
        disp_text(even ? kEvenBar : kOddBar);
      } else if (peaks && t < marks[h]) {
        disp_colour(bar_colour);
        disp_text(even ? kEvenPeak : kOddPeak);
        marks[h] = 0;  // drawn once, on the highest row it reaches
      } else {
        disp_text(even ? kEvenBlank : kOddBlank);
      }
      if (h == 11) disp_char(' ');
    }

    disp_char(' ');
    disp_colour(s.attr(colour::usageborder));
    disp_text("\xB3");
    shadow(s);
    disp_newline();
  }

  draw_foot(s);
  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace

int period_days(const Settings& s, int period) {
  switch (period) {
    case 1: return s.usagedays1;
    case 2: return s.usagedays2;
    case 3: return s.usagedays3;
    default: return 0;
  }
}

std::string period_title(const Settings& s, int period) {
  switch (period) {
    case 1: return std::string(text_of(s.usagetitle1));
    case 2: return std::string(text_of(s.usagetitle2));
    case 3: return std::string(text_of(s.usagetitle3));
    default: return {};
  }
}

void write_usage_graphs(const std::string& report_dir, bool per_node, bool peaks) {
  Settings& s = settings();
  if (s.usagelines < 5 || s.usagelines > 50) s.usagelines = 16;
  const std::vector<int> nodes = usage_nodes_logged();
  const int node_count = static_cast<int>(nodes.size());

  // Every node's graph of a period draws from the same sums, so each period
  // is gathered once, when it is first needed, and kept for the others.
  struct Gathered {
    std::unique_ptr<UsageTable> table;
    int days = 0;
  };
  std::array<Gathered, 3> gathered;
  auto graph = [&](int period, int node) {
    int days = period_days(s, period);
    if (days == 0) return;
    Gathered& g = gathered[static_cast<size_t>(period - 1)];
    if (!g.table) {
      g.days = gather_usage(days);
      g.table = std::make_unique<UsageTable>(usage_table());
    }
    draw_usage_graph(report_dir, period, node, peaks, *g.table, g.days, node_count);
  };

  if (!per_node) {
    screen_printf("\xFE * System\n");
    log_line("-* System");
    for (int p = 1; p <= 3; ++p) graph(p, 0);
    return;
  }
  for (int i : nodes) {
    screen_printf("\xFE * Node %d\n", i);
    log_line("-* Node %d", i);
    for (int p = 1; p <= 3; ++p) graph(p, i);
  }
}

}  // namespace velmor
