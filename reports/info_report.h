// The information report "vl_info.bbs": a fixed screen that names the
// package and explains the symbols of the other reports.
#ifndef VELMOR_REPORTS_INFO_REPORT_H_
#define VELMOR_REPORTS_INFO_REPORT_H_

#include <string>

namespace velmor {

void write_info_report(const std::string& report_dir);

}  // namespace velmor

#endif  // VELMOR_REPORTS_INFO_REPORT_H_
