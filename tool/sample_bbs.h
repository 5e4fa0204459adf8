// A made-up Maximus BBS for trying the program out: its users, its old
// users and some days of calls on several nodes, all drawn from one seed so
// that the same options always give the same bytes.
#ifndef VELMOR_TOOL_SAMPLE_BBS_H_
#define VELMOR_TOOL_SAMPLE_BBS_H_

#include <cstdint>
#include <vector>

#include "formats/max_user.h"

namespace velmor {

// How the BBS stores its users (see tool/sample_files.h): as the DOS and
// OS/2 builds do, as the Unix builds of Maximus 3 do, or in the SQLite user
// base of the Maximus fork for Linux.
enum class SampleForm { kPacked, kPadded, kSqlite };

struct SampleOptions {
  uint64_t seed = 1;
  int users = 300;      // in USER.BBS before the calls (new users come on top)
  int old_users = 60;   // in OLDUSER.BBS
  int nodes = 4;
  int days = 3;         // days of calls
  int year = 2026;      // the first day of calls
  int month = 12;
  int day = 14;
  SampleForm form = SampleForm::kPacked;  // of the files only: the BBS is the same
};

// One call as the BBS leaves it behind: at its log-off the node's last-user
// file holds `caller`.
struct PlannedCall {
  int32_t day = 0;      // day number (base/clock.h) of the log-off
  int32_t logoff = 0;   // seconds since midnight of the log-off
  int node = 1;
  uint32_t speed = 0;   // 0 for a local call
  MaxUser caller;
};

struct SampleBbs {
  std::vector<MaxUser> users;      // USER.BBS as it stands after the last call
  std::vector<MaxUser> first_users;  // USER.BBS before the first call
  std::vector<MaxUser> old_users;  // OLDUSER.BBS
  std::vector<PlannedCall> calls;  // in order of log-off
};

// Record length of the user files in units of 20 bytes: 240-byte records.
inline constexpr uint8_t kSampleLenUnits = 12;

SampleBbs make_sample_bbs(const SampleOptions& options);

// MS-DOS packed date and time words.
uint16_t dos_date(int year, int month, int day);
uint16_t dos_time(int hour, int minute, int second);

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_BBS_H_
