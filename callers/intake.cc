#include "callers/intake.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "callers/caller_list.h"
#include "callers/day_rollover.h"
#include "callers/usage_file.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"
#include "reports/user_forms.h"
#include "run/activity_log.h"
#include "run/clock.h"
#include "run/run_lock.h"
#include "run/screen.h"

namespace velmor {

bool callers_out_of_order = false;

namespace {

bool is_maint_word(const std::string& path) {
  static constexpr char kMaint[] = "maint";
  if (path.size() != sizeof kMaint - 1) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[i])) != kMaint[i]) return false;
  }
  return true;
}

// " Last ..." / " Now: ..." with day of month first.
void log_moment(const char* label, const Stamp& stamp) {
  uint16_t year;
  uint8_t month, day, hours, minutes, seconds;
  day_to_date(stamp.day, year, month, day);
  split_seconds(stamp.secs, hours, minutes, seconds);
  log_line(" %s %02d/%02d/%04d @ %2d:%02d:%02d.", label, day, month, year, hours, minutes,
           seconds);
}

// Continues the ":New day." line with the kind of day change, rolling the
// day over unless the program has never run.
void begin_new_day(const Stamp& lastrun) {
  log_new(":New day.");
  if (lastrun.day < 1) {
    log_more("  First run.");
    return;
  }
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_more("  Last run on %d/%d/%d.", day, month, year);
  roll_day_over();
}

// A new day without a caller to store: the day still rolls over, or the
// whole day's list would be kept as today's, and the list starts empty.
void new_day_without_caller(const Stamp& lastrun) {
  begin_new_day(lastrun);
  if (lastrun.day >= 1) empty_todays_callers();
}

// Reads the last-user record; false (logged) when no whole record came.
// Reads the record from the start of the open last-user file, classic or
// padded; false when no whole record came. `want` is the size looked for.
bool load_last_user(File& file, CallerRecord& caller, size_t& want) {
  // The Unix builds of Maximus 3 leave a padded record; it is stored as the
  // classic one, so that every caller list keeps one layout.
  bool padded = last_user_form(file.size()) == UserForm::kPadded;
  uint8_t bytes[kPaddedUserSize];
  want = padded ? kPaddedUserSize : kCallerRecordSize;
  if (file.read(bytes, want) < want) return false;
  if (padded) {
    decode_padded_user(bytes, caller);
  } else {
    decode_max_user(bytes, caller);
  }
  return true;
}

bool read_last_user(const std::string& path, CallerRecord& caller) {
  screen_printf("- Reading last caller ... ");
  log_new("-Reading last caller.");
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) {
    log_more("! Error opening [%s]", path.c_str());
    return false;
  }
  log_more("  [%s]", path.c_str());
  size_t want = 0;
  if (!load_last_user(*file, caller, want)) {
    // Half a record would store a caller made of leftovers.
    log_more("? Error reading %d bytes.", static_cast<int>(want));
    return false;
  }
  return true;
}

// Same day: subtracts the caller's earlier calls of the day and notices a
// list out of order. Returns today's list open exclusively and positioned
// after its last whole record, or none.
std::optional<File> scan_todays_callers(CallerRecord& caller) {
  auto list = open_file(kTodayFile, OpenMode::kReadWrite, Share::kDenyReadWrite);
  if (!list) {
    // Deleted, or held by another program: begin it anew as on a first
    // run; an append never destroys a list that is only held.
    log_line("?Error opening today's callers file. [%s]", kTodayFile);
    list = open_file(kTodayFile, OpenMode::kAppend, Share::kDenyReadWrite);
    if (!list) log_line("!Error appending to callers file [%s].", kTodayFile);
    return list;
  }
  int64_t count = 0;
  uint32_t caller_key = call_time_key(caller.date, caller.time);
  RecordReader records(*list, kCallerRecordSize);
  while (const uint8_t* bytes = records.next()) {
    ++count;
    CallerRecord earlier;
    decode_max_user(bytes, earlier);
    if (std::strcmp(earlier.name, caller.name) == 0 && earlier.mday() == caller.mday()) {
      log_line(" User already online for %u mins, downloaded %lu kb.", earlier.onfor,
               static_cast<unsigned long>(earlier.dnkb));
      caller.onfor = static_cast<uint16_t>(caller.onfor - earlier.onfor);
      caller.dnkb -= earlier.dnkb;
    }
    // Date first: a call begun before midnight belongs before today's.
    if (caller_key < call_time_key(earlier.date, earlier.time)) callers_out_of_order = true;
  }
  // A partial record at the end is overwritten, not appended after.
  list->seek(count * static_cast<int64_t>(kCallerRecordSize));
  return list;
}

// The record goes into today's list before the minutes go into the usage
// file. A call is taken in once because the next run finds its record in
// the list (see already_taken_in); a crash between the two writes then
// loses only this call's minutes, which were not yet recorded, where the
// other order would let the next run count them a second time. The running
// totals follow and are saved at the end of the run.
void store_caller(File& list, CallerRecord& caller, int node, bool count_usage) {
  Settings& s = settings();
  int hour = caller.hour();
  int minute = caller.minute();
  if (((hour * 60 + minute + caller.onfor) & 0xFFFF) > 1440) usage_start_day = 2;
  uint8_t bytes[kCallerRecordSize];
  encode_max_user(caller, bytes);
  if (!list.write(bytes, sizeof bytes)) log_line("!Error writing callers file [%s].", kTodayFile);
  list.close();
  if (count_usage && caller.onfor > 0) record_usage(hour, minute, caller.onfor, node);
  s.totalonfor += caller.onfor;
  log_new(":Added user %s.", caller.name);
  if (caller.calls == 1) {
    log_more(": (New)");
    ++s.newusers;
  }
}


// Whether `list` holds the call: the same name, node and log-on date and
// time words. A list that cannot be read holds nothing.
bool list_holds_call(const char* list_name, const CallerRecord& caller, uint8_t line) {
  auto list = open_file(list_name, OpenMode::kRead, Share::kDenyNone);
  if (!list) return false;
  RecordReader records(*list, kCallerRecordSize);
  while (const uint8_t* bytes = records.next()) {
    CallerRecord stored;
    decode_max_user(bytes, stored);
    if (stored.line == line && stored.date == caller.date && stored.time == caller.time &&
        std::strcmp(stored.name, caller.name) == 0)
      return true;
  }
  return false;
}

// Has this call been taken in already? Decided by the call itself, not by
// file times: a node's last-user file can be older than today's list and
// still hold a new caller, when another node's run wrote the list while
// this node's caller was logging off or this run waited for the lock. The
// call is looked for in today's list and in yesterday's, which on a new day
// is the list about to be rolled over (or, after a roll-over whose run was
// cut short, the list it became).
bool already_taken_in(const CallerRecord& caller, int node) {
  uint8_t line = static_cast<uint8_t>(node & 0xFF);
  if (!file_exists(kTodayFile)) log_line("?Error opening today's callers file. [%s]", kTodayFile);
  return list_holds_call(kTodayFile, caller, line) ||
         list_holds_call(kYesterdayFile, caller, line);
}

// Whether the call logged on before yesterday. Such a call was taken in on
// its own day and has since rolled out of both lists; a run names it again
// only because no one has called that node since. A log-on date that is no
// date tells nothing.
bool logged_on_before_yesterday(const CallerRecord& caller, const Stamp& now) {
  int year = 1980 + (caller.date >> 9);
  int month = (caller.date >> 5) & 0xF;
  int day = caller.mday();
  if (month < 1 || month > 12 || day < 1) return false;
  return day_number(year, month, day) < now.day - 1;
}

}  // namespace

void take_last_caller(const std::string& path, int node, int baud, bool count_usage) {
  finish_day_roll_over();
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

  bool maint = is_maint_word(path);
  std::optional<File> last_user;
  if (!maint) last_user = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!last_user) {
    run_maintenance(path, maint, now);
    return;
  }

  CallerRecord peek;
  size_t want = 0;
  bool whole = load_last_user(*last_user, peek, want);
  last_user->close();
  bool new_day = now.day > lastrun.day;
  if (whole && (logged_on_before_yesterday(peek, now) || already_taken_in(peek, node))) {
    if (!new_day) return;
    // Yesterday's last caller, already in yesterday's list: roll over only.
    screen_printf("\xFE New day.\n");
    new_day_without_caller(lastrun);
    log_line(":Last caller already taken in.");
    return;
  }

  CallerRecord caller;
  if (!read_last_user(path, caller)) {
    if (new_day) {
      screen_printf("New day detected.\n");
      new_day_without_caller(lastrun);
    } else {
      screen_printf("\n");
    }
    return;
  }

  std::optional<File> list;
  if (!new_day) {
    list = scan_todays_callers(caller);
    screen_printf("\n");
  } else {
    screen_printf("New day detected.\n");
    begin_new_day(lastrun);
    if (lastrun.day < 1) {
      list = open_file(kTodayFile, OpenMode::kAppend, Share::kDenyReadWrite);
      if (!list) log_line("!Error appending to callers file [%s].", kTodayFile);
    } else {
      list = open_file(kTodayFile, OpenMode::kCreateWrite, Share::kDenyReadWrite);
      if (!list) log_line("!Error creating callers file [%s].", kTodayFile);
    }
    if (!list) {
      list = open_file(kTodayFile, OpenMode::kCreateWrite, Share::kDenyReadWrite);
      if (!list) log_line("?Error creating callers file [%s].", kTodayFile);
    }
  }

  // Written in before the list is tried, so that the last n callers list
  // shows the node and speed even when today's list could not be written.
  caller.line = static_cast<uint8_t>(node & 0xFF);
  caller.baud = static_cast<uint32_t>(baud);
  if (list) {
    store_caller(*list, caller, node, count_usage);
  } else {
    log_line(" Callers & Usage update skipped.");
  }
  add_to_last_callers(caller);
}

void add_to_last_callers(const CallerRecord& caller) {
  const Settings& s = settings();
  if (s.lastcallers < 1) return;
  if (!last_n_decision(s, caller)) return;
  size_t n = static_cast<size_t>(s.lastcallers);

  if (!file_exists(kLastCallersFile)) {
    log_line(" Allocated %ld user blocks", 1L);
    auto file = open_waiting(kLastCallersFile, OpenMode::kCreateWrite);
    if (!file) {
      log_line("!Error creating last n callers file [%s].", kLastCallersFile);
      return;
    }
    uint8_t bytes[kCallerRecordSize];
    encode_max_user(caller, bytes);
    log_line(" Added user to last n callers %s.", caller.name);
    if (!file->write(bytes, sizeof bytes))
      log_line("!Error writing last n callers file [%s].", kLastCallersFile);
    return;
  }

  auto file = open_waiting(kLastCallersFile, OpenMode::kReadWrite);
  if (!file) {
    log_line("!Error opening last n callers file [%s].", kLastCallersFile);
    return;
  }
  // Room only for what the file holds: the newest n - 1 records stay, the
  // caller comes after them, and anything beyond (a lowered count, a partial
  // record) is cut off.
  int64_t size = file->size();
  size_t held = size > 0 ? static_cast<size_t>(size) / kCallerRecordSize : 0;
  size_t keep = std::min(held, n - 1);
  size_t blocks = keep + 1;
  std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[blocks * kCallerRecordSize]);
  if (!room) {
    log_line("!Allocation error, need %ld.", static_cast<long>(blocks * kCallerRecordSize));
    return;
  }
  log_line(" Allocated %ld user blocks", static_cast<long>(blocks));
  file->seek(static_cast<int64_t>((held - keep) * kCallerRecordSize));
  keep = file->read(room.get(), keep * kCallerRecordSize) / kCallerRecordSize;
  encode_max_user(caller, room.get() + keep * kCallerRecordSize);
  size_t bytes = (keep + 1) * kCallerRecordSize;
  log_line(" Added user to last n callers %s.", caller.name);
  // Replaced whole while the old file is held, never rewritten in place: a
  // crash leaves the old list or the new one.
  if (!replace_held_file(*file, kLastCallersFile, room.get(), bytes))
    log_line("!Error writing last n callers file [%s].", kLastCallersFile);
}

}  // namespace velmor
