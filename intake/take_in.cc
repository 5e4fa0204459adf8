#include "intake/take_in.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/caller_log.h"
#include "formats/sqlite_user_base.h"
#include "formats/usage_file.h"
#include "formats/user_lookup.h"
#include "intake/call_batch.h"
#include "intake/log_calls.h"
#include "store/call_rows.h"
#include "store/kept_calls.h"
#include "store/store_state.h"

namespace velmor {
namespace {

// The newest calls whose records are kept whatever their day.
constexpr int64_t kKeptRecords = 20000;

// A moment as one number, for comparing and for minutes between two.
int64_t seconds_of(const Stamp& s) { return static_cast<int64_t>(s.day) * 86400 + s.secs; }

// A day as d/m/yyyy, for the messages.
std::string day_text(int32_t day) {
  uint16_t year;
  uint8_t month, mday;
  day_to_date(day, year, month, mday);
  return std::to_string(mday) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

bool same_record(const KeptCall& a, const KeptCall& b) {
  return a.node == b.node && a.record == b.record;
}

// What a first meeting with a log passes over.
struct FirstMeeting {
  bool bulk = false;      // a new install: the last 90 days are taken in
  int64_t before = -1;    // on a system that has taken calls in: calls that logged off
                          // by the last run were taken in from the last-user files
};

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

}  // namespace

// One run's take-in: the kept calls and the log records, in the order
// they ended.
class TakeIn {
 public:
  TakeIn(Database& db, const KeptLast& own, int32_t today, const Stamp& lastrun,
         const std::string& user_files)
      : db_(db), own_(own), today_(today), lastrun_(lastrun), user_files_(user_files),
        batch_(db, today) {}

  void run();
  void say_taken() const;

 private:
  // Takes in (or passes over) the kept calls waiting before `moment`; all
  // of them with none.
  void kept_calls_before(std::optional<int64_t> moment);
  void kept_call(const KeptCall& kept);
  void log_call(const LogCall& call);
  // The kept call, not yet taken in, that a log's record names too.
  std::optional<size_t> kept_match(const LogCall& call) const;
  BatchCall batch_call_of(const LogCall& call, std::optional<size_t> match, bool listed);
  bool passed_over(const LogCall& call);
  bool older_than_known_lists(const CallerRecord& caller, int node);
  void say_where_from(const KeptCall& kept, const CallerRecord& caller) const;
  void gather_users();
  void read_logs();

  Database& db_;
  const KeptLast& own_;
  int32_t today_;
  Stamp lastrun_;
  const std::string& user_files_;
  std::vector<KeptCall> waiting_;
  size_t next_waiting_ = 0;
  std::vector<bool> merged_;
  CallBatch batch_;
  std::vector<LogSource> sources_;
  std::vector<FirstMeeting> meetings_;
  std::map<std::string, LogPlace> places_;
  std::optional<int64_t> blind_since_;  // kTakenOverBlind
  UserLookup users_;
  long damaged_ = 0;
  std::set<int32_t> bulk_days_;
  long bulk_calls_ = 0;
  int32_t last_bulk_day_ = -1;
  // The log's calls (not passed over) that go to no list and come before
  // the newest few: what the lists show is all the user file is read for.
  uint64_t unlisted_ = 0, unlisted_seen_ = 0, unlisted_looked_up_ = 0;
};

// A taken-over folder that did not say which calls its version had taken
// in: a node with no call in the store whose last-user file names a call
// from before yesterday names one taken in long ago (its lists are gone).
bool TakeIn::older_than_known_lists(const CallerRecord& caller, int node) {
  if (!blind_since_ || lastrun_.day < 1) return false;
  int32_t day = dos_day(caller.date);
  return day > 0 && day < today_ - 1 && !node_has_calls(db_, node);
}

// Says where a call comes from: this run's last-user file, or one kept by
// a run that could not take it in.
void TakeIn::say_where_from(const KeptCall& kept, const CallerRecord& caller) const {
  bool this_run = (own_.outcome == Keep::kKept || own_.outcome == Keep::kNotKept) &&
                  same_record(kept, own_.call);
  if (this_run) {
    screen_printf("- Reading last caller ... \n");
    log_new("-Reading last caller.");
    log_more("  [%s]", own_.path.c_str());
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

void TakeIn::kept_call(const KeptCall& kept) {
  CallerRecord caller;
  decode_max_user(kept.record.data(), caller);
  mark_taken(db_, kept);
  if (older_than_known_lists(caller, kept.node)) {
    log_line("?No record of node %d's last call taken in; the call of %s is older than "
             "the callers lists and counts as taken in.",
             kept.node, day_text(dos_day(caller.date)).c_str());
    return;
  }
  // A caller log, or an earlier run, took it in already.
  if (holds_call(db_, kept.node, call_id_of(caller), caller.alias)) {
    log_line(":Last caller already taken in.");
    return;
  }
  say_where_from(kept, caller);
  caller.line = static_cast<uint8_t>(kept.node & 0xFF);
  caller.baud = kept.baud;
  BatchCall call;
  call.caller = caller;
  call.node = kept.node;
  call.local = kept.local;
  call.day_counts = true;
  batch_.add(call);
}

void TakeIn::kept_calls_before(std::optional<int64_t> moment) {
  for (; next_waiting_ < waiting_.size(); ++next_waiting_) {
    if (merged_[next_waiting_]) continue;
    const KeptCall& kept = waiting_[next_waiting_];
    // A call is kept after the BBS has logged it: one kept later than the
    // log's next call ended may still be that call.
    if (moment && seconds_of(kept.kept_at) >= *moment) return;
    kept_call(kept);
  }
}

bool TakeIn::passed_over(const LogCall& call) {
  const LogSource& source = sources_[call.source];
  const FirstMeeting& first = meetings_[call.source];
  // Read again from its start: the node's calls up to the last one taken
  // in from a log, and any that logged on before it, are in.
  if (source.again &&
      call_time_key(call.record.logon_date, call.record.logon_time) <= last_log_call(db_, call.node))
    return true;
  if (first.before >= 0 && call.logoff <= first.before) return true;
  if (first.bulk) {
    int32_t day = dos_day(call.record.logon_date);
    if (day > 0 && day <= today_ - static_cast<int32_t>(kUsageSlots) + 1) return true;
  }
  return false;
}

std::optional<size_t> TakeIn::kept_match(const LogCall& call) const {
  CallId id = log_call_id(call.record);
  for (size_t i = next_waiting_; i < waiting_.size(); ++i) {
    if (merged_[i] || waiting_[i].node != call.node) continue;
    CallerRecord kept;
    decode_max_user(waiting_[i].record.data(), kept);
    if (same_call(id, call_id_of(kept), kept.alias)) return i;
  }
  return std::nullopt;
}

BatchCall TakeIn::batch_call_of(const LogCall& call, std::optional<size_t> match, bool listed) {
  const LogRecord& r = call.record;
  BatchCall out;
  out.node = call.node;
  out.quiet = meetings_[call.source].bulk;
  out.source = kFromCallerLog;
  out.kbup = r.kb_up;
  CallerRecord& caller = out.caller;
  if (match) {
    // The last-user record with the speed of its run, the log's minutes
    // from log-on to log-off and its kilobytes.
    const KeptCall& kept = waiting_[*match];
    decode_max_user(kept.record.data(), caller);
    say_where_from(kept, caller);
    caller.onfor = static_cast<uint16_t>(std::max(whole_minutes(r), 0));
    caller.dnkb = r.kb_down;
    caller.line = static_cast<uint8_t>(call.node & 0xFF);
    caller.baud = kept.baud;
    out.local = kept.local;
    out.source |= kFromLastUser;
    return out;
  }
  static const UserLookup kNobody;
  caller = record_of_log_call(call, listed ? users_ : kNobody);
  if (!out.quiet) {
    screen_printf("- Taking in a call from the caller log ... \n");
    log_new("-Taking in the call of %s on node %d from the caller log.", r.name, call.node);
    log_more("  [%s]", sources_[call.source].name.c_str());
  }
  return out;
}

void TakeIn::log_call(const LogCall& call) {
  places_[sources_[call.source].name].position = call.end;
  if (damaged(call) || passed_over(call)) return;
  kept_calls_before(call.logoff);
  // The call the last-user file also names is one call.
  std::optional<size_t> match = kept_match(call);
  if (match) {
    merged_[*match] = true;
    mark_taken(db_, waiting_[*match]);
  }
  const LogRecord& r = call.record;
  CallerRecord shape;
  shape.date = r.logon_date;
  bool listed = list_day_of(shape, today_) >= today_ - 1 || unlisted_seen_++ >= unlisted_looked_up_;
  if (holds_call(db_, call.node, log_call_id(r), "")) return;
  bool bulk = meetings_[call.source].bulk;
  if (!batch_.add(batch_call_of(call, match, listed)) || !bulk) return;
  ++bulk_calls_;
  int32_t day = dos_day(r.logon_date);
  if (day != last_bulk_day_) bulk_days_.insert(day);
  last_bulk_day_ = day;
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
      if (leading[call.source]) places_[sources_[call.source].name].position = call.end;
      return true;
    }
    leading[call.source] = false;
    CallerRecord shape;
    shape.date = call.record.logon_date;
    if (list_day_of(shape, today_) >= today_ - 1) {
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
  for (LogSource& source : sources_) {
    if (source.again) continue;  // read again from its start: the place stays
    source.from = std::max(source.from, places_[source.name].position);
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

void TakeIn::read_logs() {
  const char* setting = settings().callerlog;
  if (!setting[0]) return;
  places_ = log_places(db_);
  sources_ = open_caller_logs(setting, settings().lines, places_);
  for (const LogSource& source : sources_) {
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
    log_call(call);
    return db_.ok();
  });
  // Nothing after the last call read waits but what could not be read.
  // After a failure a log's first record stays as it was known: a log
  // begun anew is then read from its start again, its calls taken in so
  // far known by who called and when.
  for (const LogSource& source : sources_) {
    LogPlace& place = places_[source.name];
    if (read) {
      place.position = source.end;
      place.first_crc = source.first_crc;
    }
    set_log_place(db_, source.name, place);
  }
  if (damaged_ > 1) log_line("?%ld records of the caller log are no calls; passed over.", damaged_);
}

void TakeIn::run() {
  // Kept here when the keep step could not: the run takes it in now.
  if (own_.outcome == Keep::kNotKept) keep_call(db_, own_.call);
  waiting_ = waiting_calls(db_);
  merged_.assign(waiting_.size(), false);
  blind_since_ = state_value(db_, kTakenOverBlind);
  read_logs();
  kept_calls_before(std::nullopt);
  batch_.finish();
  // Who called when stays with the calls taken in; a kept call needs no
  // more than a month to be seen again, and a call's record is kept while a
  // list may show it: a month, and the newest calls whatever the clock says
  // (a clock set far ahead shows the lists again once it is put right), and
  // a margin of the last callers, should their number be raised.
  forget_kept_before(db_, today_ - 31);
  const int32_t until = today_ - 31;
  int32_t from = static_cast<int32_t>(state_value(db_, kRecordsFrom).value_or(0));
  if (from < until) {
    forget_records(db_, from, until, next_call_id(db_) - kKeptRecords,
                   next_last_seq(db_) - std::max<int64_t>(settings().lastcallers, 1000));
    set_state(db_, kRecordsFrom, until);
  }
}

void TakeIn::say_taken() const {
  batch_.log_added();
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

CallsTaken::CallsTaken(Database& db, const KeptLast& own, int32_t today, const Stamp& lastrun,
                       const std::string& user_files)
    : in_(std::make_unique<TakeIn>(db, own, today, lastrun, user_files)) {}

CallsTaken::~CallsTaken() = default;

void CallsTaken::run() { in_->run(); }

void CallsTaken::say_taken() const { in_->say_taken(); }

}  // namespace velmor
