#include "intake/take_in.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/taken_calls.h"
#include "formats/usage_file.h"
#include "intake/call_store.h"
#include "intake/intake.h"
#include "intake/usage_record.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"

namespace velmor {
namespace {

// A moment as one number, for comparing and for minutes between two.
int64_t seconds_of(const Stamp& s) { return static_cast<int64_t>(s.day) * 86400 + s.secs; }

// The day number of the call's log-on date; 0 when the date word is no date.
int32_t logon_day(const CallerRecord& caller) {
  int year = 1980 + (caller.date >> 9);
  int month = (caller.date >> 5) & 0xF;
  int day = caller.mday();
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
  if (month == 2 && day == 29 && (year % 4 != 0 || year == 2100)) return 0;
  return day_number(year, month, day);
}

// Whether the call ran past the midnight after its log-on.
bool crosses_midnight(const CallerRecord& caller) {
  return ((caller.hour() * 60 + caller.minute() + caller.onfor) & 0xFFFF) > 1440;
}

// The list of the call's log-on day. A log-on date that is no date, or lies
// after today (a clock set wrong), counts as today's.
CallList list_of(const CallerRecord& caller, int32_t today) {
  int32_t day = logon_day(caller);
  if (day <= 0 || day >= today) return CallList::kToday;
  return day == today - 1 ? CallList::kYesterday : CallList::kNone;
}

// The usage slot in which the call's minutes begin: the slot of its log-on
// day (slot k is the day k - 1 days ago). A log-on date that is no date, or
// lies after today, counts as today's, or yesterday's for a call that ran
// past midnight.
int usage_start_slot(const CallerRecord& caller, int32_t today) {
  int32_t day = logon_day(caller);
  if (day > 0 && day <= today) return static_cast<int>(std::min<int32_t>(today - day + 1, 1000));
  return crosses_midnight(caller) ? 2 : 1;
}

// What the call's list already holds of the caller's day: the BBS counts
// minutes and kilobytes per day, so the call's own share is what its record
// says less the caller's earlier calls of the day. Also where the record
// goes (after the last whole record) and whether the list is out of order
// once it is in.
struct ListScan {
  uint32_t end = 0;
  uint32_t earlier_onfor = 0;
  uint64_t earlier_dnkb = 0;
  bool out_of_order = false;
};

ListScan scan_list(CallList which, const CallerRecord& caller) {
  ListScan scan;
  const char* name = call_list_file(which);
  if (!name || !file_exists(name)) return scan;
  auto list = open_file(name, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    log_line("?Error opening callers file [%s]: %s; begun anew.", name,
             describe_error(errno).c_str());
    return scan;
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
      scan.earlier_onfor += earlier.onfor;
      scan.earlier_dnkb += earlier.dnkb;
    }
    // Date first: a call begun before midnight belongs before today's.
    if (caller_key < call_time_key(earlier.date, earlier.time)) scan.out_of_order = true;
  }
  scan.end = count * static_cast<uint32_t>(kCallerRecordSize);
  return scan;
}

// The call's own share of the caller's day. When the day's earlier calls add
// up to more than the record says, the BBS began its count again (a restart,
// a new day of its own): the record is the call's whole share.
void take_own_share(CallerRecord& caller, const ListScan& scan) {
  if (scan.earlier_onfor == 0 && scan.earlier_dnkb == 0) return;
  if (scan.earlier_onfor > caller.onfor || scan.earlier_dnkb > caller.dnkb) {
    log_line("?%s: %u minutes and %lu kb today, fewer than the day's earlier calls (%u minutes, "
             "%llu kb); the BBS began its count again, the call counts them all.",
             caller.name, caller.onfor, static_cast<unsigned long>(caller.dnkb),
             scan.earlier_onfor, static_cast<unsigned long long>(scan.earlier_dnkb));
    return;
  }
  caller.onfor = static_cast<uint16_t>(caller.onfor - scan.earlier_onfor);
  caller.dnkb -= static_cast<uint32_t>(scan.earlier_dnkb);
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

enum class Verdict { kNew, kTaken, kTakenByLists, kTakenByAge };

// Has this call been taken in already? The node's entry in "velmor.ids"
// says. Without one (the first run after an upgrade, a deleted or damaged
// file) the call is looked for in today's and yesterday's lists; a call
// that logged on before yesterday has rolled out of both, and a run names
// it again because nobody has called that node since, so it counts as taken
// in. On a system that kept the record from its first run, a node without
// an entry has never had a call.
Verdict judge_call(const CallerRecord& caller, int node, const TakenCalls& taken, TakenFile state,
                   const Stamp& lastrun, int32_t today) {
  auto entry = taken.by_node.find(node);
  if (entry != taken.by_node.end())
    return entry->second == call_id_of(caller) ? Verdict::kTaken : Verdict::kNew;
  if (state == TakenFile::kRead && taken.since_first_run) return Verdict::kNew;
  uint8_t line = static_cast<uint8_t>(node & 0xFF);
  if (list_holds_call(kTodayFile, caller, line) || list_holds_call(kYesterdayFile, caller, line))
    return Verdict::kTakenByLists;
  int32_t day = logon_day(caller);
  if (lastrun.day >= 1 && day > 0 && day < today - 1) return Verdict::kTakenByAge;
  return Verdict::kNew;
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

// One node's inbox as read.
struct Inbox {
  int node = 1;
  std::vector<KeptCall> calls;
};

std::optional<int> inbox_node(const std::string& name) {
  // "INBOX%02X.DAT", as inbox_file_name writes it.
  if (name.size() != 11 || name.compare(0, 5, "INBOX") != 0 || name.compare(7, 4, ".DAT") != 0)
    return std::nullopt;
  int node = 0;
  for (char c : name.substr(5, 2)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    node = node * 16 + digit;
  }
  if (node < 1 || inbox_file_name(node) != name) return std::nullopt;
  return node;
}

// Reads an inbox under a shared lock; waits a moment while a run keeps a
// call in it. None when it cannot be read (logged).
std::optional<std::vector<KeptCall>> read_inbox(const std::string& name) {
  std::optional<File> file;
  for (int tries = 0; tries < 100; ++tries) {
    file = open_file(name, OpenMode::kRead, Share::kDenyNone);
    if (file || errno != EWOULDBLOCK) break;
    sleep_ms(100);
  }
  if (!file) {
    run_error("Cannot read the kept calls [%s]: %s; they wait for the next run.", name.c_str(),
              describe_error(errno).c_str());
    return std::nullopt;
  }
  int64_t size = file->size();
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  bytes.resize(file->read(bytes.data(), bytes.size()));
  size_t whole = 0;
  return decode_inbox(bytes, whole);
}

std::vector<Inbox> read_inboxes() {
  std::vector<Inbox> out;
  auto names = folder_entries(".");
  if (!names) return out;
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    auto node = inbox_node(name);
    if (!node) continue;
    auto calls = read_inbox(name);
    if (calls && !calls->empty()) out.push_back({*node, std::move(*calls)});
  }
  return out;
}

// The calls not yet taken in, oldest first: each node's in the order it kept
// them, the nodes' merged by the moment they were kept.
std::vector<KeptCall> waiting_calls(const std::vector<Inbox>& inboxes, const TakenCalls& taken) {
  std::vector<std::vector<KeptCall>> queues;
  for (const Inbox& inbox : inboxes) {
    auto done = taken.kept.find(inbox.node);
    uint32_t last = done == taken.kept.end() ? 0 : done->second;
    std::vector<KeptCall> queue;
    for (const KeptCall& call : inbox.calls)
      if (call.number > last && call.node == inbox.node) queue.push_back(call);
    if (!queue.empty()) queues.push_back(std::move(queue));
  }
  std::vector<KeptCall> out;
  std::vector<size_t> at(queues.size(), 0);
  for (;;) {
    int best = -1;
    for (size_t q = 0; q < queues.size(); ++q) {
      if (at[q] == queues[q].size()) continue;
      if (best < 0 || seconds_of(queues[q][at[q]].kept_at) <
                          seconds_of(queues[static_cast<size_t>(best)][at[static_cast<size_t>(best)]].kept_at))
        best = static_cast<int>(q);
    }
    if (best < 0) return out;
    auto b = static_cast<size_t>(best);
    out.push_back(queues[b][at[b]++]);
  }
}

// Records the call as taken in without storing it: what "velmor.ids", the
// lists or its age told, so that no run asks again.
void remember_call(TakenCalls& taken, const KeptCall& kept, const CallerRecord& caller) {
  taken.by_node[kept.node] = call_id_of(caller);
  if (kept.number > 0) taken.kept[kept.node] = kept.number;
  std::string bytes = encode_taken_calls(taken);
  if (!replace_file(kTakenCallsFile, bytes.data(), bytes.size()))
    run_error("Error writing [%s]: %s.", kTakenCallsFile, describe_error(errno).c_str());
}

enum class Taken { kStored, kNotStored, kStop };

// Stores one call as a unit; `taken` follows what is stored.
Taken store_kept_call(const KeptCall& kept, CallerRecord caller, int32_t today,
                      TakenCalls& taken, TakeInResult& result) {
  int node = kept.node;
  CallStore store;
  store.node = node;
  store.list = list_of(caller, today);
  ListScan scan = scan_list(store.list, caller);
  take_own_share(caller, scan);
  store.list_at = scan.end;
  if (store.list == CallList::kNone)
    log_line("?The call of %s logged on before yesterday: it is in no day's list.", caller.name);

  CallId id = call_id_of(caller);
  caller.line = static_cast<uint8_t>(node & 0xFF);
  caller.baud = kept.baud;
  encode_max_user(caller, store.record.data());
  log_late_call(caller, today);

  if (node > settings().lines)
    log_line("?Node %d is above lines %d: its usage is kept, but the node report leaves it out.",
             node, settings().lines);
  if (!kept.local && caller.onfor > 0) {
    int slot = usage_start_slot(caller, today);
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
          return Taken::kNotStored;
      }
    }
  }

  LastCallersChange last;
  LastCallers last_state = last_callers_with(caller, last);
  if (last_state == LastCallers::kFailed) {
    note_error("Cannot read the last callers file [%s]; the call is not stored.",
               kLastCallersFile);
    return Taken::kNotStored;
  }
  if (last_state == LastCallers::kChanged) store.last_callers = last.bytes;

  const Settings& s = settings();
  store.totalonfor = s.totalonfor + caller.onfor;
  store.newusers = s.newusers + (caller.calls == 1 ? 1 : 0);
  TakenCalls after = taken;
  after.by_node[node] = id;
  if (kept.number > 0) after.kept[node] = kept.number;
  store.taken = encode_taken_calls(after);
  store.sort = scan.out_of_order;

  switch (store_call(store)) {
    case Stored::kStored: break;
    case Stored::kNotStored: return Taken::kNotStored;
    case Stored::kPending: return Taken::kStop;
  }
  taken = after;
  if (scan.out_of_order) {
    if (store.list == CallList::kToday) result.sort_today = true;
    if (store.list == CallList::kYesterday) result.sort_yesterday = true;
  }
  log_new(":Added user %s.", caller.name);
  if (caller.calls == 1) log_more(": (New)");
  if (last_state == LastCallers::kChanged) {
    log_line(" Allocated %ld user blocks", last.blocks);
    log_line(" Added user to last n callers %s.", caller.name);
  }
  return Taken::kStored;
}

// Says where a call comes from: this run's last-user file, or an inbox
// where it waited since an earlier run kept it.
void log_source(const KeptCall& kept, const KeptLast& own, const CallerRecord& caller) {
  bool this_run = (own.outcome == Keep::kKept || own.outcome == Keep::kNotKept) &&
                  kept.node == own.call.node && kept.number == own.call.number;
  if (this_run) {
    screen_printf("- Reading last caller ... \n");
    log_new("-Reading last caller.");
    log_more("  [%s]", own.path.c_str());
    return;
  }
  uint16_t year;
  uint8_t month, day, hours, minutes, seconds;
  day_to_date(kept.kept_at.day, year, month, day);
  split_seconds(kept.kept_at.secs, hours, minutes, seconds);
  int64_t waited = (seconds_of(stamp_now()) - seconds_of(kept.kept_at)) / 60;
  screen_printf("- Taking in a kept call ... \n");
  log_line("?Taking in the call of %s on node %d, kept %d/%d/%d at %d:%02d:%02d (%lld minutes "
           "ago) by a run that could not take it in.",
           caller.name, kept.node, day, month, year, hours, minutes, seconds,
           static_cast<long long>(waited > 0 ? waited : 0));
}

// Empties each inbox whose calls are all taken in: under its lock, so that a
// call kept meanwhile stays.
void empty_inboxes(const std::vector<Inbox>& inboxes, const TakenCalls& taken) {
  for (const Inbox& read : inboxes) {
    auto done = taken.kept.find(read.node);
    if (done == taken.kept.end()) continue;
    std::string name = inbox_file_name(read.node);
    auto file = open_file(name, OpenMode::kReadWrite, Share::kDenyReadWrite);
    if (!file) continue;  // a run is keeping a call: the next run empties it
    int64_t size = file->size();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    bytes.resize(file->read(bytes.data(), bytes.size()));
    size_t whole = 0;
    bool all_in = true;
    for (const KeptCall& call : decode_inbox(bytes, whole)) all_in = all_in && call.number <= done->second;
    // An entry cut short by a crash holds no call: its run's last-user file
    // is kept again by the next run.
    if (all_in && !file->truncate(0))
      log_line("?Error emptying [%s]: %s.", name.c_str(), describe_error(errno).c_str());
  }
}

}  // namespace

TakeInResult take_in_calls(const KeptLast& own, int32_t today, const Stamp& lastrun) {
  TakeInResult result;
  TakenCalls taken;
  TakenFile state = read_taken_calls(taken);
  if (state == TakenFile::kDamaged)
    log_line("?Damaged [%s]: looking for calls in the callers lists.", kTakenCallsFile);
  std::vector<Inbox> inboxes = read_inboxes();
  std::vector<KeptCall> calls = waiting_calls(inboxes, taken);
  if (own.outcome == Keep::kNotKept) calls.push_back(own.call);

  for (const KeptCall& kept : calls) {
    CallerRecord caller;
    decode_max_user(kept.record.data(), caller);
    Verdict verdict = judge_call(caller, kept.node, taken, state, lastrun, today);
    if (verdict != Verdict::kNew) {
      remember_call(taken, kept, caller);
      if (verdict == Verdict::kTakenByAge) {
        int32_t day = logon_day(caller);
        uint16_t year;
        uint8_t month, mday;
        day_to_date(day, year, month, mday);
        log_line("?No record of node %d's last call taken in; the call of %d/%d/%d is older than "
                 "the callers lists and counts as taken in.",
                 kept.node, mday, month, year);
      } else {
        log_line(":Last caller already taken in.");
      }
      continue;
    }
    log_source(kept, own, caller);
    Taken outcome = store_kept_call(kept, caller, today, taken, result);
    if (outcome == Taken::kStop) {
      result.stop = true;
      return result;
    }
    // A call that could not be stored stays kept; the ones after it wait
    // too, so that each node's calls go in in their order.
    if (outcome == Taken::kNotStored) break;
  }
  empty_inboxes(inboxes, taken);
  return result;
}

}  // namespace velmor
