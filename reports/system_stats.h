// The system statistics report "vl_sys.bbs": calls, kilobytes down and up and
// new users, each as a total and as averages per day, week and month since
// the statistics began, and the number of active and inactive users.
#ifndef VELMOR_REPORTS_SYSTEM_STATS_H_
#define VELMOR_REPORTS_SYSTEM_STATS_H_

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "reports/user_scan.h"

namespace velmor {

// Days from `from` to `to`, never less than 1.
double stats_period(const Stamp& from, const Stamp& to);

// A quantity of the report: its total and its averages per day, week and
// month in tenths, cut toward zero.
struct StatsQuantity {
  uint32_t total = 0;
  uint32_t per_day = 0;
  uint32_t per_week = 0;
  uint32_t per_month = 0;
};

// Every figure of the report, from the totals of a scan and the baseline in
// the settings, over the period from `statsfrom` to `period_end`.
struct StatsFigures {
  double days = 1;
  StatsQuantity calls, dnkb, upkb, newusers;
  uint32_t active = 0;
  uint32_t inactive = 0;
};
StatsFigures stats_figures(const UserTotals& totals, const Stamp& period_end);

// Writes the report from the totals of a scan and the baseline in the
// settings, over the period from `statsfrom` to `period_end` (the moment of
// this run); a file that cannot be opened is skipped.
void write_system_stats(const std::string& report_dir, const UserTotals& totals,
                        const Stamp& period_end);

// One number in thousands groups: 14 columns when `wide` (room for the
// billions) or `tenths` (the value counts tenths, shown with one decimal),
// 12 otherwise; a border character in front when `border`.
void write_number_cell(uint32_t value, bool tenths, bool border, bool wide);

// A ruling line of kind 0 (under the title), 1 (spacer), 2 (bottom), 3 (under
// the headings) or 4 (above the users row); a split line joins the average
// columns into one.
void write_stats_rule(int kind, bool split);

}  // namespace velmor

#endif  // VELMOR_REPORTS_SYSTEM_STATS_H_
