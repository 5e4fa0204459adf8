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

IntakeResult take_calls_in(const KeptLast& own) {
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
  TakeInResult in = take_in_calls(own, today, lastrun);
  result.sort_today = result.sort_today || in.sort_today;
  result.sort_yesterday = result.sort_yesterday || in.sort_yesterday;
  result.stop = in.stop;
  return result;
}

IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage) {
  return take_calls_in(keep_last_caller(path, node, baud, !count_usage));
}

LastCallers last_callers_with(const CallerRecord& caller, LastCallersChange& change) {
  const Settings& s = settings();
  if (s.lastcallers < 1) return LastCallers::kUnchanged;
  if (!last_n_decision(s, user_facts(caller))) return LastCallers::kUnchanged;
  size_t n = static_cast<size_t>(s.lastcallers);

  uint8_t bytes[kCallerRecordSize];
  encode_max_user(caller, bytes);
  if (!file_exists(kLastCallersFile)) {
    change.bytes.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    change.blocks = 1;
    return LastCallers::kChanged;
  }

  auto file = open_waiting(kLastCallersFile, OpenMode::kRead, settings().timeout);
  if (!file) {
    log_line("!Error opening last n callers file [%s].", kLastCallersFile);
    return LastCallers::kFailed;
  }
  // Room only for what the file holds: the newest n - 1 records stay, the
  // caller comes after them, and anything beyond (a lowered count, a partial
  // record) is cut off.
  int64_t size = file->size();
  size_t held = size > 0 ? static_cast<size_t>(size) / kCallerRecordSize : 0;
  size_t keep = std::min(held, n - 1);
  size_t blocks = keep + 1;
  std::unique_ptr<char[]> room(new (std::nothrow) char[blocks * kCallerRecordSize]);
  if (!room) {
    log_line("!Allocation error, need %ld.", static_cast<long>(blocks * kCallerRecordSize));
    return LastCallers::kFailed;
  }
  file->seek(static_cast<int64_t>((held - keep) * kCallerRecordSize));
  keep = file->read(room.get(), keep * kCallerRecordSize) / kCallerRecordSize;
  std::memcpy(room.get() + keep * kCallerRecordSize, bytes, sizeof bytes);
  change.bytes.assign(room.get(), (keep + 1) * kCallerRecordSize);
  change.blocks = static_cast<long>(blocks);
  return LastCallers::kChanged;
}

}  // namespace velmor
