#include "intake/intake.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/taken_calls.h"
#include "intake/call_store.h"
#include "intake/day_rollover.h"
#include "intake/take_in.h"
#include "platform/file.h"
#include "platform/file_replace.h"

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

// The system's very first run: from now on a node without an entry in
// "velmor.ids" has never had a call, whatever its last-user file says.
void begin_taken_calls() {
  TakenCalls fresh;
  fresh.since_first_run = true;
  std::string bytes = encode_taken_calls(fresh);
  if (!replace_file(kTakenCallsFile, bytes.data(), bytes.size()))
    run_error("Error writing [%s]: %s.", kTakenCallsFile, describe_error(errno).c_str());
}

// What the run says of its own last-user file before anything is taken in.
void say_what_came(const KeptLast& own) {
  switch (own.outcome) {
    case Keep::kNoCall:
      screen_printf("* Maintenance ... ");
      log_line("*Maintenance.");
      break;
    case Keep::kMissing:
      // The day still rolls over and kept calls are taken in; the run says
      // that it failed.
      run_error("LASTUSER file not found! - File=[%s]", own.path.c_str());
      break;
    case Keep::kAlreadyTaken:
      // A second run after the same log-off (say, for reports) adds nobody.
      log_line(":Last caller already taken in.");
      break;
    default: break;
  }
}

// Rolls the day over when the last run was on an earlier day. False when
// the roll-over failed (reported).
bool roll_over_if_new_day(const Stamp& lastrun, const Stamp& now, bool maintenance) {
  if (lastrun.day < 1 || now.day <= lastrun.day) {
    if (maintenance) screen_printf("\n");
    return true;
  }
  screen_printf("\xFE New day.\n");
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_new(maintenance ? "*New day." : ":New day.");
  log_more("  Last run on %d/%d/%d.", day, month, year);
  if (!roll_day_over(now.day - lastrun.day)) return false;
  empty_todays_callers();
  return true;
}

}  // namespace

IntakeResult take_calls_in(const KeptLast& own, const std::string& user_files) {
  IntakeResult result;
  if (!finish_stored_call(result.sort_today, result.sort_yesterday) || !finish_day_roll_over()) {
    result.stop = true;
    return result;
  }
  Stamp now = stamp_now();
  const Stamp lastrun = settings().lastrun;
  if (lastrun.day != 0 && lastrun.secs != 0) {
    log_moment("Last", lastrun);
  } else {
    log_line(" Last None");
  }
  log_moment("Now:", now);
  screen_printf("\xFE Last = %s\n\xFE Now  = %s\n", stamp_show(lastrun).c_str(),
                stamp_show(now).c_str());
  if (lastrun.day < 1) {
    if (!file_exists(kTakenCallsFile)) begin_taken_calls();
    if (own.outcome != Keep::kNoCall && own.outcome != Keep::kMissing) {
      log_new(":New day.");
      log_more("  First run.");
    }
  }
  say_what_came(own);

  // The clock never takes the lists back. A little behind the last run (a
  // correction across midnight) the lists' day stays today; far behind (a
  // clock set far ahead, then put right) nothing rolls over until the clock
  // has caught up, and calls go to today's list and slot as usual.
  bool behind = lastrun.day >= 1 && seconds_of(now) < seconds_of(lastrun) - kClockBehindSeconds;
  if (behind) {
    run_error("The clock (%s) is behind the last run (%s): no day is rolled over until it has "
              "caught up; calls are taken in as usual.",
              stamp_show(now).c_str(), stamp_show(lastrun).c_str());
  } else if (!roll_over_if_new_day(lastrun, now, own.outcome == Keep::kNoCall ||
                                                       own.outcome == Keep::kMissing)) {
    result.stop = true;
    return result;
  }
  int32_t today = behind ? now.day : std::max(now.day, settings().lastrun.day);
  TakeInResult in = take_in_calls(own, today, lastrun, user_files);
  result.sort_today = result.sort_today || in.sort_today;
  result.sort_yesterday = result.sort_yesterday || in.sort_yesterday;
  result.stop = in.stop;
  return result;
}

IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage,
                              const std::string& user_files) {
  return take_calls_in(keep_last_caller(path, node, baud, !count_usage), user_files);
}

}  // namespace velmor
