// The statistics as JSON (letter J): "vl_stats.json" in the report folder,
// laid out as docs/vl_stats.schema.json says, from the same data and by the
// same listing rules as the display files of the run. Of a caller it holds
// what his row shows an unprivileged caller, cell by cell, and of the lists
// their columns in order under the sysop's headings; of the users in the
// top lists, what those lists show.
#ifndef VELMOR_REPORTS_STATS_JSON_H_
#define VELMOR_REPORTS_STATS_JSON_H_

#include <string>

#include "base/clock.h"
#include "reports/user_scan.h"

namespace velmor {

inline constexpr char kStatsJsonFile[] = "vl_stats.json";
// The same text as a script that sets one global, for a page opened from
// the disk, which may load a script beside it but not read a file.
inline constexpr char kStatsScriptFile[] = "vl_stats.js";
inline constexpr char kStatsScriptHead[] = "window.velmorStats = ";
inline constexpr char kStatsScriptTail[] = ";\n";

// Writes "vl_stats.json" and "vl_stats.js", each whole in place of the old
// one, with one progress line that a failure of either ends in "Error.".
// `users` is the run's scan of the user files, or none when they could not
// be read or hold no users (the statistics and the top lists are then
// null); the statistics period ends at `period_end`.
// One file failing does not stop the other, but when the JSON cannot be
// opened neither is written.
void write_stats_json(const std::string& report_dir, const UserScan* users,
                      const Stamp& period_end);

}  // namespace velmor

#endif  // VELMOR_REPORTS_STATS_JSON_H_
