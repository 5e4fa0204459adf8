#include "intake/intake.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/taken_calls.h"
#include "formats/usage_file.h"
#include "formats/user_forms.h"
#include "intake/call_store.h"
#include "intake/day_rollover.h"
#include "intake/usage_record.h"
#include "platform/any_case.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"

namespace velmor {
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
// day over unless the program has never run. False when the roll-over
// failed.
bool begin_new_day(const Stamp& lastrun, const Stamp& now) {
  log_new(":New day.");
  if (lastrun.day < 1) {
    log_more("  First run.");
    return true;
  }
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_more("  Last run on %d/%d/%d.", day, month, year);
  return roll_day_over(now.day - lastrun.day);
}

// A new day without a caller to store: the day still rolls over, or the
// whole day's list would be kept as today's, and the list starts empty.
bool new_day_without_caller(const Stamp& lastrun, const Stamp& now) {
  if (!begin_new_day(lastrun, now)) return false;
  if (lastrun.day >= 1) empty_todays_callers();
  return true;
}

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

// Same day: subtracts the caller's earlier calls of the day and tells
// whether the list is out of order once the caller is in. Returns where the
// caller's record goes: after the last whole record.
uint32_t scan_todays_callers(CallerRecord& caller, bool& out_of_order) {
  auto list = open_file(kTodayFile, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    // Deleted: begun anew, as on a first run.
    log_line("?Error opening today's callers file. [%s]", kTodayFile);
    return 0;
  }
  uint32_t count = 0;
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
    if (caller_key < call_time_key(earlier.date, earlier.time)) out_of_order = true;
  }
  return count * static_cast<uint32_t>(kCallerRecordSize);
}

// Whole records of today's list: where a first run appends.
uint32_t todays_list_end() {
  auto size = open_file(kTodayFile, OpenMode::kRead, Share::kDenyNone);
  int64_t n = size ? size->size() : 0;
  return n > 0 ? static_cast<uint32_t>(n / static_cast<int64_t>(kCallerRecordSize) *
                                       static_cast<int64_t>(kCallerRecordSize))
               : 0;
}

// Whether `list` holds the call: the same name, node, number of calls and
// log-on date and time words. A list that cannot be read holds nothing.
bool list_holds_call(const char* list_name, const CallerRecord& caller, uint8_t line) {
  auto list = open_file(list_name, OpenMode::kRead, Share::kDenyNone);
  if (!list) return false;
  RecordReader records(*list, kCallerRecordSize);
  while (const uint8_t* bytes = records.next()) {
    CallerRecord stored;
    decode_max_user(bytes, stored);
    if (stored.line == line && stored.date == caller.date && stored.time == caller.time &&
        stored.calls == caller.calls && std::strcmp(stored.name, caller.name) == 0)
      return true;
  }
  return false;
}

// The day number of the call's log-on date; 0 when the date word is no date.
int32_t logon_day(const CallerRecord& caller) {
  int year = 1980 + (caller.date >> 9);
  int month = (caller.date >> 5) & 0xF;
  int day = caller.mday();
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
  if (month == 2 && day == 29 && year % 4 != 0) return 0;
  return day_number(year, month, day);
}

// Whether the call ran past the midnight after its log-on.
bool crosses_midnight(const CallerRecord& caller) {
  return ((caller.hour() * 60 + caller.minute() + caller.onfor) & 0xFFFF) > 1440;
}

// The usage slot in which the call's minutes begin: the slot of its log-on
// day (slot k is the day k - 1 days ago). A log-on date that is no date, or
// lies after today (a clock set wrong), counts as today's, or yesterday's
// for a call that ran past midnight.
int usage_start_slot(const CallerRecord& caller, int32_t today) {
  int32_t day = logon_day(caller);
  if (day > 0 && day <= today) return static_cast<int>(std::min<int32_t>(today - day + 1, 1000));
  return crosses_midnight(caller) ? 2 : 1;
}

enum class Verdict { kNew, kTaken, kTakenByLists, kTakenByAge };

// Has this call been taken in already? The node's entry in "velmor.ids"
// says. Without one (the first run after an upgrade, a deleted or damaged
// file) the call is looked for in today's and yesterday's lists; a call
// that logged on before yesterday has rolled out of both, and a run names
// it again because nobody has called that node since, so it counts as taken
// in. On a system that kept the record from its first run, a node without
// an entry has never had a call.
Verdict judge_call(const CallerRecord& caller, int node, const TakenCalls& taken,
                   TakenFile state, const Stamp& lastrun, const Stamp& now) {
  auto entry = taken.by_node.find(node);
  if (entry != taken.by_node.end())
    return entry->second == call_id_of(caller) ? Verdict::kTaken : Verdict::kNew;
  if (state == TakenFile::kRead && taken.since_first_run) return Verdict::kNew;
  uint8_t line = static_cast<uint8_t>(node & 0xFF);
  if (!file_exists(kTodayFile)) log_line("?Error opening today's callers file. [%s]", kTodayFile);
  if (list_holds_call(kTodayFile, caller, line) || list_holds_call(kYesterdayFile, caller, line))
    return Verdict::kTakenByLists;
  int32_t day = logon_day(caller);
  if (lastrun.day >= 1 && day > 0 && day < now.day - 1) return Verdict::kTakenByAge;
  return Verdict::kNew;
}

// Records the node's call as taken in without storing it: what the lists
// or its age told, so that the next run need not ask them again.
void remember_call(TakenCalls taken, int node, const CallerRecord& caller) {
  taken.by_node[node] = call_id_of(caller);
  std::string bytes = encode_taken_calls(taken);
  if (!replace_file(kTakenCallsFile, bytes.data(), bytes.size()))
    log_line("?Error writing [%s].", kTakenCallsFile);
}

void log_late_call(const CallerRecord& caller, int32_t today) {
  int32_t day = logon_day(caller);
  if (day <= 0 || day >= today) return;
  // A call begun before midnight and first seen after it is no late one.
  if (day == today - 1 && crosses_midnight(caller)) return;
  uint16_t year;
  uint8_t month, mday;
  day_to_date(day, year, month, mday);
  log_line("?Taking in a call that logged on %d/%d/%d at %d:%02d, %d days ago.", mday, month,
           year, caller.hour(), caller.minute(), static_cast<int>(today - day));
}

}  // namespace

IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage) {
  IntakeResult result;
  if (!finish_stored_call(result.out_of_order) || !finish_day_roll_over()) {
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

  if (lastrun.day < 1 && !file_exists(kTakenCallsFile)) {
    // The system's very first run: from now on a node without an entry has
    // never had a call, whatever its last-user file says.
    TakenCalls fresh;
    fresh.since_first_run = true;
    std::string bytes = encode_taken_calls(fresh);
    if (!replace_file(kTakenCallsFile, bytes.data(), bytes.size()))
      log_line("?Error writing [%s].", kTakenCallsFile);
  }

  bool maint = is_maint_word(path);
  std::string last_path = path;
  std::optional<File> last_user;
  if (!maint) {
    if (auto other = find_in_other_case(path)) {
      log_line("?Last-user file [%s] not found, using [%s].", path.c_str(), other->c_str());
      last_path = *other;
    }
    last_user = open_file(last_path, OpenMode::kRead, Share::kDenyNone);
  }
  if (!last_user) {
    result.stop = !run_maintenance(path, maint, now);
    return result;
  }

  CallerRecord caller;
  size_t want = 0;
  bool whole = load_last_user(*last_user, caller, want);
  last_user->close();
  bool new_day = now.day > lastrun.day;

  TakenCalls taken;
  TakenFile state = TakenFile::kMissing;
  Verdict verdict = Verdict::kNew;
  if (whole) {
    state = read_taken_calls(taken);
    if (state == TakenFile::kDamaged)
      log_line("?Damaged [%s]: looking for the call in the callers lists.", kTakenCallsFile);
    verdict = judge_call(caller, node, taken, state, lastrun, now);
  }
  if (verdict != Verdict::kNew) {
    if (verdict != Verdict::kTaken) remember_call(taken, node, caller);
    // A second run after the same log-off (say, for reports) adds nobody.
    if (verdict == Verdict::kTaken && !new_day) return result;
    if (new_day) {
      // Yesterday's last caller, already taken in: roll over only.
      screen_printf("\xFE New day.\n");
      if (!new_day_without_caller(lastrun, now)) {
        result.stop = true;
        return result;
      }
    }
    if (verdict == Verdict::kTakenByAge) {
      int32_t day = logon_day(caller);
      uint16_t year;
      uint8_t month, mday;
      day_to_date(day, year, month, mday);
      log_line("?No record of node %d's last call taken in; the call of %d/%d/%d is older than "
               "the callers lists and counts as taken in.",
               node, mday, month, year);
    } else {
      log_line(":Last caller already taken in.");
    }
    return result;
  }

  screen_printf("- Reading last caller ... ");
  log_new("-Reading last caller.");
  log_more("  [%s]", last_path.c_str());
  if (!whole) {
    // Half a record would store a caller made of leftovers.
    log_more("? Error reading %d bytes.", static_cast<int>(want));
    note_error("Error reading last-user file [%s]: not a whole record; nobody is taken in.",
               last_path.c_str());
    if (new_day) {
      screen_printf("New day detected.\n");
      result.stop = !new_day_without_caller(lastrun, now);
    } else {
      screen_printf("\n");
    }
    return result;
  }

  CallStore store;
  store.node = node;
  bool out_of_order = false;
  if (!new_day) {
    store.list_at = scan_todays_callers(caller, out_of_order);
    screen_printf("\n");
  } else {
    screen_printf("New day detected.\n");
    if (!begin_new_day(lastrun, now)) {
      // The caller waits for the run that rolls the day over.
      result.stop = true;
      return result;
    }
    // A first run appends to a list that a former install left; after a
    // roll-over the list begins empty.
    store.list_at = lastrun.day < 1 ? todays_list_end() : 0;
  }

  caller.line = static_cast<uint8_t>(node & 0xFF);
  caller.baud = static_cast<uint32_t>(baud);
  encode_max_user(caller, store.record.data());
  log_late_call(caller, now.day);

  if (count_usage && caller.onfor > 0) {
    int slot = usage_start_slot(caller, now.day);
    if (slot >= static_cast<int>(kUsageSlots)) {
      log_line("?The call began before the usage files reach back: its minutes are not recorded.");
    } else {
      UsageImage image;
      bool created = false;
      switch (prepare_usage(node, slot, caller.hour(), caller.minute(), caller.onfor, image,
                            created)) {
        case UsagePrepared::kImage: store.usage = image; break;
        case UsagePrepared::kNothing: break;
        case UsagePrepared::kFailed:
          note_error("Cannot read the usage file of node %d [%s]; the call is not stored.", node,
                     usage_file_name(node).c_str());
          return result;
      }
    }
  }

  LastCallersChange last;
  LastCallers last_state = last_callers_with(caller, last);
  if (last_state == LastCallers::kFailed) {
    note_error("Cannot read the last callers file [%s]; the call is not stored.",
               kLastCallersFile);
    return result;
  }
  if (last_state == LastCallers::kChanged) store.last_callers = last.bytes;

  const Settings& s = settings();
  store.totalonfor = s.totalonfor + caller.onfor;
  store.newusers = s.newusers + (caller.calls == 1 ? 1 : 0);
  taken.by_node[node] = call_id_of(caller);
  store.taken = encode_taken_calls(taken);
  store.sort = out_of_order;

  switch (store_call(store)) {
    case Stored::kStored: break;
    case Stored::kNotStored: return result;
    case Stored::kPending:
      result.stop = true;
      return result;
  }
  result.out_of_order = result.out_of_order || out_of_order;
  log_new(":Added user %s.", caller.name);
  if (caller.calls == 1) log_more(": (New)");
  if (last_state == LastCallers::kChanged) {
    log_line(" Allocated %ld user blocks", last.blocks);
    log_line(" Added user to last n callers %s.", caller.name);
  }
  return result;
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
