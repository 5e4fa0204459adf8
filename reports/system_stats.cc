/*
 * Turns the totals of a user scan and the baseline in the settings into averages per day, week and
 * month, and writes them as a framed report. stats_figures does the arithmetic before the file is
 * opened; write_system_stats then directs the display writer to the file and sends the frame from
 * top to bottom. Rows and ruling lines share that writer and its current colour, so their order
 * matters. Their widths must agree too: 15 columns for the label and 14 for each of the four
 * number cells.
 */
#include "reports/system_stats.h"

#include <cmath>

#include "base/screen.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"

namespace velmor {
namespace {

constexpr int kReport = 18;

// Ruling line characters, indexed by the line kind.
constexpr char kLeft[] = "\xC3\xB3\xC0\xC3\xB3";
constexpr char kFirstJoint[] = "\xC2\xB3\xC1\xC5\xB3";
constexpr char kSplitJoint[] = "\xC3\xB3\xC1\xC3\xC3";
constexpr char kInnerJoint[] = "\xC2\xB3\xC4\xC5\xC1";
constexpr char kRight[] = "\xB4\xB3\xD9\xB4\xB4";
// The two fills differ only at kind 4, which stays blank under the label and Totals and draws its
// line under the three averages.
constexpr char kFill1[] = "\xC4 \xC4\xC4 ";
constexpr char kFill2[] = "\xC4 \xC4\xC4\xC4";
constexpr int kSpacer = 1;

constexpr const char* kHeadings[] = {"    Totals    ", "   Avg/Day    ", "   Avg/Week   ",
                                     "  Avg/Month   "};

// Plain char may be signed; the cast keeps the line characters, which lie above 127, from turning
// negative.
uint8_t at(const char* text, int kind) { return static_cast<uint8_t>(text[kind]); }

// A quantity per period, in tenths. Far beyond what a cell can show the
// value stays at the largest one rather than wrap.
uint32_t tenths(double quantity, double periods) {
  // 25 calls in 10 days give 25 / 10 * 10 = 25 tenths, shown as 2.5.
  double v = std::trunc(quantity / periods * 10.0);
  // The negated test sends NaN to 0 along with negative values.
  if (!(v >= 0.0)) return 0;
  // Converting a double outside the range of uint32_t is undefined, so the limit must be tested
  // before the cast.
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::repshadow));
  disp_text("\xB0\xB0");
}

void end_row(const Settings& s) {
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();
}

StatsQuantity quantity(uint32_t total, double growth, double days) {
  StatsQuantity q;
  q.total = total;
  q.per_day = tenths(growth, days);
  // Dividing by the number of weeks: 25 calls in 10 days, or 10/7 weeks, give 17.5. A month counts
  // as 30 days, which gives 75.0.
  q.per_week = tenths(growth, days * (1.0 / 7));
  q.per_month = tenths(growth, days * (1.0 / 30));
  return q;
}

// The total and the three averages of one quantity.
void write_cells(const StatsQuantity& q) {
  write_number_cell(q.total, false, true, true);
  write_number_cell(q.per_day, true, true, true);
  write_number_cell(q.per_week, true, true, true);
  write_number_cell(q.per_month, true, true, true);
}

void write_row(const Settings& s, const char* label, const StatsQuantity& q) {
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repsubtitle));
  disp_text(label);
  write_cells(q);
  end_row(s);
}

int32_t difference(int32_t a, int32_t b) {
  // Subtracting as unsigned avoids signed overflow; 5 - 8 wraps and comes back as -3.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

StatsFigures stats_figures(const UserTotals& totals, const Stamp& period_end) {
  const Settings& s = settings();
  StatsFigures f;
  f.days = stats_period(s.statsfrom, period_end);
  auto growth = [&](uint32_t total, uint32_t base) {
    return quantity(total, static_cast<double>(total - base), f.days);
  };
  f.calls = growth(totals.calls, static_cast<uint32_t>(s.basecalls));
  f.dnkb = growth(totals.dnkb, s.basednkb);
  f.upkb = growth(totals.upkb, s.baseupkb);
  // The count of new users has no baseline to subtract, so it serves as both total and growth.
  f.newusers = quantity(s.newusers, static_cast<double>(s.newusers), f.days);
  f.active = totals.active;
  f.inactive = totals.inactive;
  return f;
}

double stats_period(const Stamp& from, const Stamp& to) {
  // The seconds may pull the result down: from noon on one day to midnight ten days later is 10 -
  // 0.5 = 9.5 days.
  double days = difference(to.day, from.day) + difference(to.secs, from.secs) * (1.0 / 86400);
  // The averages divide by this, so an empty or negative period must not get through.
  return days < 1.0 ? 1.0 : days;
}

void write_number_cell(uint32_t value, bool in_tenths, bool border, bool wide) {
  const Settings& s = settings();
  if (border) {
    disp_colour(s.attr(colour::repborder));
    disp_text("\xB3");
    disp_colour(s.attr(colour::repdata));
  }
  // 4294967295 tenths split into 429, 496, 729 and decimal 5. Tenths never reach the billions, so
  // that group stays 0 for them.
  unsigned long billions = 0, millions, thousands, units, decimal = 0;
  if (in_tenths) {
    millions = value / 10000000;
    thousands = value % 10000000 / 10000;
    units = value % 10000 / 10;
    decimal = value % 10;
  } else {
    billions = value / 1000000000;
    millions = value % 1000000000 / 1000000;
    thousands = value % 1000000 / 1000;
    units = value % 1000;
  }
  bool written = false;
  if (wide && !in_tenths) {
    if (billions != 0) {
      disp_printf("%1lu,", billions);
      written = true;
    } else {
      disp_text("  ");
    }
  }
  for (unsigned long group : {millions, thousands}) {
    // Leading zero groups become four blanks, but after the first printed group zeros must show:
    // 1005 gives blanks, then "  1," and "005 ".
    if (group != 0 || written) {
      disp_printf(written ? "%03lu," : "%3lu,", group);
      written = true;
    } else {
      disp_text("    ");
    }
  }
  // The units are printed even when 0, so an empty quantity reads "0" or "0.0" rather than a blank
  // cell.
  if (in_tenths) {
    disp_printf(written ? "%03lu.%lu " : "%3lu.%lu ", units, decimal);
  } else {
    disp_printf(written ? "%03lu " : "%3lu ", units);
  }
}

void write_stats_rule(int kind, bool split) {
  const Settings& s = settings();
  uint8_t border = s.attr(colour::repborder);
  // Only the spacer changes colour inside the line.
  bool spacer = kind == kSpacer;
  // The spacer's blanks take the colours of the cells above and below, so that a coloured
  // background runs on between the rows.
  uint8_t label = spacer ? s.attr(colour::repsubtitle) : border;
  uint8_t data = spacer ? s.attr(colour::repdata) : border;
  auto joint = [&](uint8_t c) {
    disp_colour(border);
    disp_char(c);
  };
  auto fill = [&](uint8_t attr, uint8_t c, int count) {
    disp_colour(attr);
    disp_fill(c, count);
  };
  // Six joints, 15 columns of label and four times 14 of data make 77 columns, the same as a row
  // of cells before its shadow.
  joint(at(kLeft, kind));
  fill(label, at(kFill1, kind), 15);
  joint(at(kFirstJoint, kind));
  fill(data, at(kFill1, kind), 14);
  joint(at(split ? kSplitJoint : kFirstJoint, kind));
  fill(data, at(kFill2, kind), 14);
  joint(at(kInnerJoint, kind));
  fill(data, at(kFill2, kind), 14);
  joint(at(kInnerJoint, kind));
  fill(data, at(kFill2, kind), 14);
  joint(at(kRight, kind));
  shadow(s);
  disp_newline();
}

void write_system_stats(const std::string& report_dir, const UserTotals& totals,
                        const Stamp& period_end) {
  const Settings& s = settings();
  const StatsFigures f = stats_figures(totals, period_end);
  const ReportRow& row = report_table(kReport);
  auto file = report_open(report_dir, row.file_name, row.title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));

  report_rep_heading(" %35s ", row.title);

  write_stats_rule(0, false);

  uint16_t year = 0;
  uint8_t month = 0, day = 0;
  day_to_date(s.statsfrom.day, year, month, day);
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repfromdate));
  // "* From " and the eight characters of the date fill the 15 columns of the label.
  disp_printf("* From %2u/%02u/%02u", day, month, year % 100u);
  for (const char* heading : kHeadings) {
    disp_colour(s.attr(colour::repborder));
    disp_text("\xB3");
    disp_colour(s.attr(colour::repsubtitle));
    disp_text(heading);
  }
  end_row(s);

  write_stats_rule(3, false);
  write_row(s, " Calls         ", f.calls);
  write_stats_rule(kSpacer, false);
  write_row(s, " Downloads(Kb) ", f.dnkb);
  write_stats_rule(kSpacer, false);
  write_row(s, " Uploads (Kb)  ", f.upkb);
  write_stats_rule(kSpacer, false);

  // Written out instead of through write_row because the asterisk has its own colour; it and the
  // 14 characters after it make up the label width.
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repfromdate));
  disp_text("*");
  disp_colour(s.attr(colour::repsubtitle));
  disp_text("New Users     ");
  write_cells(f.newusers);
  end_row(s);

  write_stats_rule(4, true);

  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repsubtitle));
  disp_text(" Users         ");
  write_number_cell(f.active + f.inactive, false, true, true);
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repdata));
  // The users row has one field where the averages stood: 9 + 12 + 11 + 12 = 44 columns, equal to
  // three cells of 14 and the two borders between them.
  disp_text(" Active: ");
  write_number_cell(f.active, false, false, false);
  disp_text(" InActive: ");
  write_number_cell(f.inactive, false, false, false);
  end_row(s);

  write_stats_rule(2, true);

  // 3 + 76 = 79 columns, so the lower shadow ends level with the 77-column frame and its 2-column
  // side shadow.
  report_shadow_line(3, 76);

  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace velmor
