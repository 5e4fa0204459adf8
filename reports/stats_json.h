// The statistics as JSON (letter J): "vl_stats.json" in the report folder,
// laid out as docs/vl_stats.schema.json says, from the same data and by the
// same listing rules as the display files of the run. Names and cities are
// those an unprivileged caller sees; nothing else of a user is written.
#ifndef VELMOR_REPORTS_STATS_JSON_H_
#define VELMOR_REPORTS_STATS_JSON_H_

#include <string>

#include "base/clock.h"
#include "reports/user_scan.h"

namespace velmor {

inline constexpr char kStatsJsonFile[] = "vl_stats.json";

// The whole JSON text. `users` is the run's scan of the user files, or none
// when they could not be read or hold no users (the statistics and the top
// lists are then null). The statistics period ends at `period_end`.
std::string stats_json(const UserScan* users, const Stamp& period_end);

// Writes "vl_stats.json" whole in place of the old one, with the report's
// progress line; a file that comes out as it is on file is left alone.
void write_stats_json(const std::string& report_dir, const UserScan* users,
                      const Stamp& period_end);

}  // namespace velmor

#endif  // VELMOR_REPORTS_STATS_JSON_H_
