// Callers reports: last (A), today's (T) and yesterday's (Y) callers.
#ifndef VELMOR_REPORTS_CALLERS_REPORT_H_
#define VELMOR_REPORTS_CALLERS_REPORT_H_

#include <string>

namespace velmor {

void write_callers_report(const std::string& report_dir, const std::string& list_path,
                          int report_number);

}  // namespace velmor

#endif  // VELMOR_REPORTS_CALLERS_REPORT_H_
