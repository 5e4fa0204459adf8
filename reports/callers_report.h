// Callers reports: last (A), today's (T) and yesterday's (Y) callers, one
// row per listed call of a caller list file, in a frame whose columns
// calloptions chooses, split into pages of callerlines callers.
#ifndef VELMOR_REPORTS_CALLERS_REPORT_H_
#define VELMOR_REPORTS_CALLERS_REPORT_H_

#include <string>

#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/max_user.h"
#include "reports/caller_columns.h"

namespace velmor {

// Writes the report of the given number (6, 19 or 20) from the caller list
// file at `list_path`. A list without a caller, or not there yet (a new
// system), gives one page whose row says there are no callers yet; a list
// that is there but cannot be opened is an error, and no report is written.
void write_callers_report(const std::string& report_dir, const std::string& list_path,
                          int report_number);

// Writes the row of a listed caller, with the decision already taken:
// margin, border, the cells, border and shadow, line end. A caller whose
// shown name is not the real name gets the real-name pair of rows when
// aliases are on and the real-name rule is.
void write_caller_row(const Settings& s, const CallerLayout& layout,
                      const CallerRecord& caller, const CallerView& view, long number);

}  // namespace velmor

#endif  // VELMOR_REPORTS_CALLERS_REPORT_H_
