// The top and statistics reports of a system with no users yet (a new BBS,
// only the sysop in the user file's first record): the report's frame around
// the line "No users to list yet.", so that the BBS's menu shows something
// before the first caller.
#ifndef VELMOR_REPORTS_NO_USERS_REPORT_H_
#define VELMOR_REPORTS_NO_USERS_REPORT_H_

#include <string>

namespace velmor {

inline constexpr char kNoUsersLine[] = "No users to list yet.";

// Writes report `report` of the report table (a top list, 0 to 5, or the
// system statistics, 18) as its frame with kNoUsersLine; a file that cannot
// be opened is skipped.
void write_no_users_report(const std::string& report_dir, int report);

}  // namespace velmor

#endif  // VELMOR_REPORTS_NO_USERS_REPORT_H_
