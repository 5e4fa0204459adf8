#include "intake/take_in.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/taken_calls.h"
#include "formats/usage_file.h"
#include "formats/caller_log.h"
#include "formats/sqlite_user_base.h"
#include "formats/user_lookup.h"
#include "intake/call_batch.h"
#include "intake/call_store.h"
#include "intake/intake.h"
#include "intake/log_calls.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"

namespace velmor {
namespace {

// A moment as one number, for comparing and for minutes between two.
int64_t seconds_of(const Stamp& s) { return static_cast<int64_t>(s.day) * 86400 + s.secs; }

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
  int32_t day = dos_day(caller.date);
  if (lastrun.day >= 1 && day > 0 && day < today - 1) return Verdict::kTakenByAge;
  return Verdict::kNew;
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
  int node = decode_hex_pair(std::string_view(name).substr(5, 2));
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

// A day as d/m/yyyy, for the messages.
std::string day_text(int32_t day) {
  uint16_t year;
  uint8_t month, mday;
  day_to_date(day, year, month, mday);
  return std::to_string(mday) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

// What a first meeting with a log passes over.
struct FirstMeeting {
  bool bulk = false;      // a new install: the last 90 days are taken in
  int64_t before = -1;    // on a system that has taken calls in: calls that logged off
                          // by the last run were taken in from the last-user files
};

// Whether a record of a log read again from its start (emptied, begun
// anew) is one taken in already: the node's last call taken in from a log,
// or one that logged on before it.
bool taken_from_log_before(const LogCall& call, const TakenCalls& taken) {
  auto last = taken.log_last.find(call.node);
  if (last == taken.log_last.end()) return false;
  CallId id = log_call_id(call.record);
  return same_call(last->second, id) ||
         call_time_key(id.date, id.time) < call_time_key(last->second.date, last->second.time);
}

// Whether an inbox call is one that a caller log has brought in already.
bool taken_from_log(const CallerRecord& caller, int node, const TakenCalls& taken) {
  auto last = taken.log_last.find(node);
  if (last == taken.log_last.end()) return false;
  CallId id = call_id_of(caller);
  return same_call(last->second, id, caller.alias) ||
         call_time_key(id.date, id.time) < call_time_key(last->second.date, last->second.time);
}

// The record of a call that only the log names: what the log says, the
// rest from the user file when the caller is found there.
CallerRecord record_of_log_call(const LogCall& call, const UserLookup& users) {
  const LogRecord& r = call.record;
  CallerRecord caller;
  auto found = users.by_name.find(r.name);
  if (found != users.by_name.end()) {
    caller = found->second;
  } else {
    std::memcpy(caller.name, r.name, sizeof caller.name);
    caller.priv = priv_from_max3(r.logoff_priv);
    caller.keys = r.logoff_keys;
  }
  if (r.city[0]) std::memcpy(caller.city, r.city, sizeof caller.city);
  caller.calls = r.calls;
  caller.date = r.logon_date;
  caller.time = r.logon_time;
  caller.onfor = static_cast<uint16_t>(std::max(whole_minutes(r), 0));
  caller.dnkb = r.kb_down;
  caller.line = static_cast<uint8_t>(call.node & 0xFF);
  caller.baud = kUnknownBaud;
  return caller;
}

// A record that cannot be a call: no node, no moments, a log-off before
// the log-on.
bool damaged(const LogCall& call) {
  return call.node == 0 || call.logon < 0 || call.logoff < call.logon;
}

// One run's take-in: the inbox calls and the log records, in the order
// they ended, into one unit.
class TakeIn {
 public:
  TakeIn(const KeptLast& own, int32_t today, const Stamp& lastrun, const std::string& user_files)
      : own_(own), today_(today), lastrun_(lastrun), user_files_(user_files), batch_(today) {}

  TakeInResult run();

 private:
  // Takes in (or passes over) the inbox calls waiting before `moment`; all
  // of them with none. False when one could not be added (reported).
  bool inbox_calls_before(std::optional<int64_t> moment);
  bool inbox_call(const KeptCall& kept);
  bool log_call(const LogCall& call);
  bool passed_over(const LogCall& call);
  void gather_users();
  void say_first_meetings();

  const KeptLast& own_;
  int32_t today_;
  Stamp lastrun_;
  const std::string& user_files_;
  TakeInResult result_;
  TakenCalls taken_;  // as the unit leaves it
  TakenFile state_ = TakenFile::kMissing;
  std::vector<KeptCall> waiting_;
  size_t next_waiting_ = 0;
  std::vector<bool> merged_;
  CallBatch batch_;
  std::vector<LogSource> sources_;
  std::vector<FirstMeeting> meetings_;
  UserLookup users_;
  bool failed_ = false;
  long damaged_ = 0;
  std::set<int32_t> bulk_days_;
  long bulk_calls_ = 0;
  int32_t last_bulk_day_ = -1;
  std::vector<LogPlace*> places_;  // each source's in taken_
  // The log's calls (not passed over) that go to no list and come before
  // the newest few: what the lists show is all the user file is read for.
  uint64_t unlisted_ = 0, unlisted_seen_ = 0, unlisted_looked_up_ = 0;
};

bool TakeIn::inbox_call(const KeptCall& kept) {
  CallerRecord caller;
  decode_max_user(kept.record.data(), caller);
  // A caller log took it in already: the node's last call stays the log's.
  bool by_log = taken_from_log(caller, kept.node, taken_);
  Verdict verdict =
      by_log ? Verdict::kTaken : judge_call(caller, kept.node, taken_, state_, lastrun_, today_);
  if (verdict != Verdict::kNew) {
    if (!by_log) taken_.by_node[kept.node] = call_id_of(caller);
    if (kept.number > 0) taken_.kept[kept.node] = kept.number;
    if (verdict == Verdict::kTakenByAge) {
      log_line("?No record of node %d's last call taken in; the call of %s is older than "
               "the callers lists and counts as taken in.",
               kept.node, day_text(dos_day(caller.date)).c_str());
    } else {
      log_line(":Last caller already taken in.");
    }
    return true;
  }
  log_source(kept, own_, caller);
  CallId id = call_id_of(caller);
  caller.line = static_cast<uint8_t>(kept.node & 0xFF);
  caller.baud = kept.baud;
  if (!batch_.add({caller, kept.node, kept.local, true, false})) return false;
  taken_.by_node[kept.node] = id;
  if (kept.number > 0) taken_.kept[kept.node] = kept.number;
  return true;
}

bool TakeIn::inbox_calls_before(std::optional<int64_t> moment) {
  for (; next_waiting_ < waiting_.size(); ++next_waiting_) {
    if (merged_[next_waiting_]) continue;
    const KeptCall& kept = waiting_[next_waiting_];
    // A call is kept after the BBS has logged it: one kept later than the
    // log's next call ended may still be that call.
    if (moment && seconds_of(kept.kept_at) >= *moment) return true;
    if (!inbox_call(kept)) return false;
  }
  return true;
}

bool TakeIn::passed_over(const LogCall& call) {
  const LogSource& source = sources_[call.source];
  const FirstMeeting& first = meetings_[call.source];
  if (source.again && taken_from_log_before(call, taken_)) return true;
  if (first.before >= 0 && call.logoff <= first.before) return true;
  if (first.bulk) {
    int32_t day = dos_day(call.record.logon_date);
    if (day > 0 && day <= today_ - static_cast<int32_t>(kUsageSlots) + 1) return true;
  }
  return false;
}

bool TakeIn::log_call(const LogCall& call) {
  LogPlace& place = *places_[call.source];
  if (damaged(call) || passed_over(call)) {
    place.position = call.end;
    return true;
  }
  if (!inbox_calls_before(call.logoff)) return false;
  const LogRecord& r = call.record;
  CallId id = log_call_id(r);
  // The call the last-user file also names is one call: its record, speed
  // and node, with the log's minutes and kilobytes.
  std::optional<size_t> match;
  for (size_t i = next_waiting_; i < waiting_.size() && !match; ++i) {
    if (merged_[i] || waiting_[i].node != call.node) continue;
    CallerRecord kept;
    decode_max_user(waiting_[i].record.data(), kept);
    if (same_call(id, call_id_of(kept), kept.alias)) match = i;
  }
  CallerRecord shape;
  shape.date = r.logon_date;
  bool listed = list_of(shape, today_) != CallList::kNone || unlisted_seen_++ >= unlisted_looked_up_;
  bool bulk = meetings_[call.source].bulk;
  BatchCall batch_call;
  batch_call.node = call.node;
  batch_call.quiet = bulk;
  CallerRecord& caller = batch_call.caller;
  if (match) {
    const KeptCall& kept = waiting_[*match];
    decode_max_user(kept.record.data(), caller);
    log_source(kept, own_, caller);
    caller.onfor = static_cast<uint16_t>(std::max(whole_minutes(r), 0));
    caller.dnkb = r.kb_down;
    caller.line = static_cast<uint8_t>(call.node & 0xFF);
    caller.baud = kept.baud;
    batch_call.local = kept.local;
  } else {
    static const UserLookup kNobody;
    caller = record_of_log_call(call, listed ? users_ : kNobody);
    if (!bulk) {
      screen_printf("- Taking in a call from the caller log ... \n");
      log_new("-Taking in the call of %s on node %d from the caller log.", r.name, call.node);
      log_more("  [%s]", sources_[call.source].name.c_str());
    }
  }
  if (!batch_.add(batch_call)) return false;
  // Named as the last-user file names it (its name, calls and log-on).
  taken_.by_node[call.node] = call_id_of(caller);
  if (match) {
    merged_[*match] = true;
    if (waiting_[*match].number > 0) taken_.kept[call.node] = waiting_[*match].number;
  }
  taken_.log_last[call.node] = id;
  place.position = call.end;
  if (bulk) {
    ++bulk_calls_;
    int32_t day = dos_day(r.logon_date);
    if (day != last_bulk_day_) bulk_days_.insert(day);
    last_bulk_day_ = day;
  }
  return true;
}

// The user file is read once, for the callers of the log's calls that go
// into a list (today's, yesterday's or the last callers): only what the
// lists show comes from it. The records that lead the logs and are passed
// over are not read again.
void TakeIn::gather_users() {
  std::set<std::string> names;
  std::vector<std::string> unlisted;
  size_t keep = static_cast<size_t>(std::max(settings().lastcallers, 0)) * 4;
  std::vector<bool> leading(sources_.size(), true);
  bool ok = read_log_calls(sources_, [&](const LogCall& call) {
    if (damaged(call) && damaged_++ == 0)
      log_line("?Caller log [%s]: the record at byte %llu is no call (%s); passed over.",
               sources_[call.source].name.c_str(),
               static_cast<unsigned long long>(call.end - kLogRecordSize),
               call.node == 0 ? "no node" : "no log-on and log-off");
    if (damaged(call) || passed_over(call)) {
      if (leading[call.source]) places_[call.source]->position = call.end;
      return true;
    }
    leading[call.source] = false;
    CallerRecord shape;
    shape.date = call.record.logon_date;
    if (list_of(shape, today_) != CallList::kNone) {
      names.insert(call.record.name);
      return true;
    }
    ++unlisted_;
    if (keep == 0) return true;
    unlisted.emplace_back(call.record.name);
    if (unlisted.size() >= 2 * keep)
      unlisted.erase(unlisted.begin(), unlisted.end() - static_cast<std::ptrdiff_t>(keep));
    return true;
  });
  if (!ok) return;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].again) continue;  // read again from its start: the place stays
    sources_[i].from = std::max(sources_[i].from, places_[i]->position);
  }
  size_t from = unlisted.size() > keep ? unlisted.size() - keep : 0;
  for (size_t i = from; i < unlisted.size(); ++i) names.insert(unlisted[i]);
  unlisted_looked_up_ = unlisted_ - std::min<uint64_t>(unlisted_, keep);
  // The calls that the last-user files name need nothing of it.
  for (const KeptCall& kept : waiting_) {
    CallerRecord caller;
    decode_max_user(kept.record.data(), caller);
    names.erase(caller.name);
    names.erase(caller.alias);
  }
  if (names.empty()) return;
  int64_t wait = int64_t{std::max(settings().timeout, 0)} * 10000;
  users_ = find_users(user_files_, names, static_cast<int>(std::min<int64_t>(wait, INT32_MAX)));
  if (!users_.error.empty())
    log_line("?Cannot read the user file %s: the log's callers are listed with what the log "
             "says of them.",
             users_.error.c_str());
}

void TakeIn::say_first_meetings() {
  bool bulk = false;
  for (size_t i = 0; i < sources_.size(); ++i) {
    bulk = bulk || meetings_[i].bulk;
    if (meetings_[i].before >= 0)
      log_line("*Caller log [%s] met for the first time: its calls up to the last run (%s) were "
               "taken in from the last-user files; the later ones are taken in now.",
               sources_[i].name.c_str(), stamp_show(lastrun_).c_str());
  }
  if (!bulk) return;
  // One log, or the set of a log per node.
  std::string name = sources_.size() == 1 ? sources_[0].name : settings().callerlog;
  screen_printf("\xFE Caller log [%s]: %ld calls of %zu days taken in.\n", name.c_str(),
                bulk_calls_, bulk_days_.size());
  log_line("*Caller log [%s] met for the first time: took in %ld calls of %zu days.",
           name.c_str(), bulk_calls_, bulk_days_.size());
}

TakeInResult TakeIn::run() {
  state_ = read_taken_calls(taken_);
  if (state_ == TakenFile::kDamaged)
    log_line("?Damaged [%s]: looking for calls in the callers lists.", kTakenCallsFile);
  const TakenCalls before = taken_;
  std::vector<Inbox> inboxes = read_inboxes();
  waiting_ = waiting_calls(inboxes, taken_);
  if (own_.outcome == Keep::kNotKept) waiting_.push_back(own_.call);
  merged_.assign(waiting_.size(), false);

  const char* setting = settings().callerlog;
  if (setting[0]) {
    sources_ = open_caller_logs(setting, settings().lines, taken_);
    for (const LogSource& source : sources_) {
      places_.push_back(&taken_.logs[source.name]);
      FirstMeeting first;
      if (!source.met) {
        if (lastrun_.day < 1) {
          first.bulk = true;
        } else {
          first.before = seconds_of(lastrun_);
        }
      }
      meetings_.push_back(first);
    }
    gather_users();
    bool read = read_log_calls(sources_, [&](const LogCall& call) {
      if (!log_call(call)) failed_ = true;
      return !failed_;
    });
    // Nothing after the last call read waits but what could not be read.
    // After a failure a log's first record stays as it was known: a log
    // begun anew is then read from its start again, its calls taken in so
    // far known by who called and when.
    if (read && !failed_) {
      for (size_t i = 0; i < sources_.size(); ++i) {
        places_[i]->position = sources_[i].end;
        places_[i]->first_crc = sources_[i].first_crc;
      }
    }
    if (damaged_ > 1) log_line("?%ld records of the caller log are no calls; passed over.", damaged_);
  }
  if (!failed_ && !inbox_calls_before(std::nullopt)) failed_ = true;

  if (batch_.size() > 0 || taken_ != before) {
    switch (batch_.store(encode_taken_calls(taken_))) {
      case Stored::kStored: break;
      case Stored::kNotStored: return result_;
      case Stored::kPending: result_.stop = true; return result_;
    }
    result_.sort_today = batch_.sort_today();
    result_.sort_yesterday = batch_.sort_yesterday();
    say_first_meetings();
  }
  empty_inboxes(inboxes, taken_);
  return result_;
}

}  // namespace

TakeInResult take_in_calls(const KeptLast& own, int32_t today, const Stamp& lastrun,
                           const std::string& user_files) {
  return TakeIn(own, today, lastrun, user_files).run();
}

}  // namespace velmor
