// Letter R: the scan of the user files, the top user lists and the system
// statistics.
//
// Every user after the first record of each file (after the first row of a
// SQLite user base) is counted into the totals; users that the listing rules allow go into five ranked tables of 20 places.
// Users of the first file are the active ones; users of every further file
// are old users, counted as inactive and listed behind a "+".
#ifndef VELMOR_REPORTS_USER_SCAN_H_
#define VELMOR_REPORTS_USER_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "config/name_rules.h"
#include "formats/max_user.h"
#include "formats/user_forms.h"
#include "formats/user_record_reader.h"
#include "platform/file.h"

namespace velmor {

inline constexpr int kTopPlaces = 20;
// Shown and real texts, the marker included.
inline constexpr size_t kTopTextWidth = 20;
// Where the best-ratio table starts: no ratio, however good, is above it.
inline constexpr uint32_t kBestRatioStart = 999999999;

// One place of a ranked table. Texts are NUL-terminated.
struct TopEntry {
  uint32_t value = 0;
  char shown[kTopTextWidth + 1]{};  // marker and listed name, or the name mask
  char real[kTopTextWidth + 1]{};   // marker and real name
  bool masked = false;              // shown holds the name mask
};

// Places 1 to 20 in rank order (index 0 is place 1).
struct TopTable {
  std::array<TopEntry, kTopPlaces> places{};
};

enum class TopOrder { kGreatestFirst, kSmallestFirst };

// A table whose every place holds `start` and empty texts.
TopTable new_top_table(uint32_t start);

// Puts an entry into the table when its value beats place 20: it goes above
// every entry it beats, below the equal ones (so the user read earlier stays
// ahead), and place 20 falls out. Texts are cut to 20 characters.
void top_insert(TopTable& table, TopOrder order, uint32_t value, std::string_view shown,
                std::string_view real, bool masked);

// Downloads per upload, truncated (an upload of 0 counts as 1); the best
// ratio in thousandths.
uint32_t worst_ratio(uint32_t tdnkb, uint32_t tupkb);
uint32_t best_ratio(uint32_t tdnkb, uint32_t tupkb);

// The listing decision for one user: fills the shown and real texts and the
// masked flag of `entry` (its value is the caller's) unless the user is left
// out. `marker` goes in front of both texts.
Listing rank_user(const MaxUser& user, char marker, TopEntry& entry);

struct UserTotals {
  uint32_t active = 0;    // users of the first file
  uint32_t inactive = 0;  // users of every further file
  uint32_t calls = 0;
  uint32_t dnkb = 0;
  uint32_t upkb = 0;
};

// Whether users are left out, by what the decision looks at apart from the
// names: the new-user mark, the hide flag, the privilege and the keys. Users
// share few of these, and the decision costs more than the rest of a user.
class ListingMemo {
 public:
  // The listing of `user` (its names are not looked at).
  Listing listing(const MaxUser& user);

 private:
  struct Slot {
    uint64_t inputs = 0;
    bool used = false;
    Listing listing = Listing::kLeftOut;
  };
  std::array<Slot, 1024> slots_{};
};

// The five tables, one per top report, and the totals of one scan.
struct UserScan {
  TopTable upload = new_top_table(0);              // report 0, tupkb
  TopTable download = new_top_table(0);            // report 1, tdnkb
  TopTable calls = new_top_table(0);               // report 2, calls
  TopTable worst = new_top_table(0);               // report 4, tdnkb / tupkb
  TopTable best = new_top_table(kBestRatioStart);  // report 5, tdnkb * 1000 / tupkb
  UserTotals totals;
  bool first_file_empty = false;  // the first file held no record at all
  ListingMemo listings;
  MaxUser candidate;  // scratch for the users that beat a table
};

// Counts one user record into the totals and ranks it into the tables.
void scan_user(UserScan& scan, const uint8_t* record, bool first_file);

// Reads every user file of the ";"-separated list into `scan`, showing the
// progress. Each file is read in its own form: a path ending in ".db", or a
// file that starts with the SQLite header, is a SQLite user base, read row by
// row in `id` order; any other file is a user file of packed or padded
// records (told by its first record). The first record or row of each is not
// counted. False, with
// the error shown and logged, when a file cannot be opened or a user base
// cannot be read; what was read until then is then of no use.
bool read_user_files(const std::string& user_files, UserScan& scan);

// The statistics start at the first scan after a rebuild; a baseline never
// stays above its total, so the growth averaged is never negative.
void keep_stats_baseline(const UserTotals& totals);

// What the user files give the top and statistics reports.
struct UsersRead {
  std::unique_ptr<UserScan> scan;  // none: the reports and the baseline stay
  // No scan because the first file holds no user besides its first record:
  // a new BBS with only its sysop, or a file the BBS is rewriting or that is
  // damaged. Not an error.
  bool none_yet = false;
};

// Reads the user files for the top and statistics reports (letters R and
// J). No scan, with the reason said, when no file is named, one cannot be
// read, or the first holds no users: the reports and the baseline must then
// stay as they were.
UsersRead read_users_for_reports(const std::string& user_files);

// Letter R from a scan: the five top reports, the baseline kept, the
// statistics report.
void write_user_reports(const UserScan& scan, const std::string& report_dir,
                        const Stamp& period_end);

// Letter R when the first user file holds no user besides its first record:
// each top and statistics report that is not on file yet is written as its
// frame saying "No users to list yet.", so that a new BBS's menu shows
// something from the first day. A report on file stays as it was, since the
// user file may be damaged rather than new, and the baseline is not touched.
void write_no_user_reports(const std::string& report_dir);

// The whole of letter R: reads the user files, writes the five top reports,
// keeps the statistics baseline and writes the statistics report. Writes
// nothing, and keeps the baseline, when a user file cannot be opened or the
// first one is empty; when it holds no user besides its first record, only
// the reports not on file yet are written, as write_no_user_reports does.
// The statistics period ends at `period_end`, the moment of the run.
void scan_user_files(const std::string& user_files, const std::string& report_dir,
                     const Stamp& period_end);

}  // namespace velmor

#endif  // VELMOR_REPORTS_USER_SCAN_H_
