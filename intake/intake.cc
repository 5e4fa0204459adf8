#include "intake/intake.h"

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "intake/store_files.h"
#include "intake/take_in.h"
#include "intake/takeover.h"
#include "store/store.h"

namespace velmor {
namespace {

// A clock this far behind the last run is not an NTP correction.
constexpr int64_t kClockBehindSeconds = 3600;

int64_t seconds_of(const Stamp& s) { return static_cast<int64_t>(s.day) * 86400 + s.secs; }

// " Last ..." / " Now: ..." with day of month first.
void log_moment(const char* label, const Stamp& stamp) {
  uint16_t year;
  uint8_t month, day, hours, minutes, seconds;
  day_to_date(stamp.day, year, month, day);
  split_seconds(stamp.secs, hours, minutes, seconds);
  log_line(" %s %02d/%02d/%04d @ %2d:%02d:%02d.", label, day, month, year, hours, minutes,
           seconds);
}

bool maintenance(const KeptLast& own) {
  return own.outcome == Keep::kNoCall || own.outcome == Keep::kMissing;
}

// What the run says of its own last-user file before anything is taken in.
void say_what_came(const KeptLast& own) {
  switch (own.outcome) {
    case Keep::kNoCall:
      screen_printf("* Maintenance ... ");
      log_line("*Maintenance.");
      break;
    case Keep::kMissing:
      // Kept calls are taken in and the files written for the day; the run
      // says that it failed.
      run_error("LASTUSER file not found! - File=[%s]", own.path.c_str());
      break;
    case Keep::kAlreadyTaken:
      // A second run after the same log-off (say, for reports) adds nobody.
      log_line(":Last caller already taken in.");
      break;
    default: break;
  }
}

// A new day is only the files written for it: said as the day's first run.
void say_the_day(const KeptLast& own, const Stamp& lastrun, const Stamp& now) {
  if (lastrun.day < 1) {
    if (maintenance(own)) {
      screen_printf("\n");
    } else {
      log_new(":New day.");
      log_more("  First run.");
    }
    return;
  }
  if (seconds_of(now) < seconds_of(lastrun) - kClockBehindSeconds) {
    // Nothing moves with the clock: the files are written for its day, and
    // the next run compares with this one.
    run_error("The clock (%s) is behind the last run (%s): the files are written for the "
              "clock's day.",
              stamp_show(now).c_str(), stamp_show(lastrun).c_str());
    return;
  }
  if (now.day <= lastrun.day) {
    if (maintenance(own)) screen_printf("\n");
    return;
  }
  screen_printf("\xFE New day.\n");
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_new(maintenance(own) ? "*New day." : ":New day.");
  log_more("  Last run on %d/%d/%d.", day, month, year);
}

IntakeResult store_stopped(Database& db, const char* doing) {
  if (db.damaged()) {
    run_fatal("The store [%s] is damaged (%s) while %s; nothing is written. Move it aside, and "
              "the next run takes the files over, or recover it (docs/store.md).",
              kStoreFile, db.error().c_str(), doing);
  } else {
    run_fatal("Error in the store %s while %s; nothing is written, and the calls wait for "
              "the next run.",
              store_failure().c_str(), doing);
  }
  db.clear_error();
  IntakeResult result;
  result.stop = true;
  return result;
}

}  // namespace

IntakeResult take_calls_in(const KeptLast& own, const std::string& user_files) {
  const Stamp now = stamp_now();
  const Stamp lastrun = settings().lastrun;
  if (lastrun.day != 0 && lastrun.secs != 0) {
    log_moment("Last", lastrun);
  } else {
    log_line(" Last None");
  }
  log_moment("Now:", now);
  screen_printf("\xFE Last = %s\n\xFE Now  = %s\n", stamp_show(lastrun).c_str(),
                stamp_show(now).c_str());
  say_what_came(own);
  say_the_day(own, lastrun, now);

  Database* db = open_store();
  if (!db) return store_stopped(the_store(), "opening it");
  // The nightly run reads the whole store through: damage in a part that
  // the day's calls never touch is found there, before anything is written.
  if (own.outcome == Keep::kNoCall && !check_store(*db))
    return store_stopped(*db, "checking it");
  // Writing the files from the store would drop what that version took in.
  EarlierFilesLeft left = earlier_files_left(*db);
  if (!left.changed.empty()) {
    run_fatal("[%s] of the version before the store is here again: that version has run since "
              "this folder was taken into the store [%s], and the calls it took in are in the "
              "lists and usage files, not in the store. Nothing is written; move the store aside "
              "and the next run takes the folder over anew (docs/store.md).",
              left.changed.c_str(), kStoreFile);
    return {true};
  }
  remove_earlier_files(left.taken_over);
  // A take-in lost to a power cut is done again from the kept calls and the
  // caller logs: its commit waits for no flush of its own. A take-over's
  // does, since the files it took over go once it is committed.
  flush_commits(takes_over(*db));
  std::vector<std::string> earlier;
  CallsTaken taken(*db, own, now.day, lastrun, user_files);
  if (db->begin()) {
    earlier = take_over_earlier_files(*db, now.day, lastrun);
    taken.run();
  }
  if (!db->commit()) return store_stopped(*db, "taking the calls in");
  taken.say_taken();
  remove_earlier_files(earlier);
  write_store_files(*db, now.day);
  return {};
}

IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage,
                              const std::string& user_files) {
  return take_calls_in(keep_last_caller(path, node, baud, !count_usage), user_files);
}

}  // namespace velmor
