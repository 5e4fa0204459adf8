// Letter R: the scan of the user files, the top user lists and the system
// statistics.
#ifndef VELMOR_REPORTS_USER_SCAN_H_
#define VELMOR_REPORTS_USER_SCAN_H_

#include <string>

namespace velmor {

// `user_files` holds one or more paths separated by ";".
void scan_user_files(const std::string& user_files, const std::string& report_dir);

}  // namespace velmor

#endif  // VELMOR_REPORTS_USER_SCAN_H_
