#include "intake/call_batch.h"

#include <algorithm>

#include "base/activity_log.h"
#include "base/clock.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/caller_log.h"
#include "intake/usage_record.h"
#include "store/store_state.h"
#include "store/usage_rows.h"

namespace velmor {
namespace {

// Whether the call ran past the midnight after its log-on.
bool crosses_midnight(const CallerRecord& caller) {
  return ((caller.hour() * 60 + caller.minute() + caller.onfor) & 0xFFFF) > 1440;
}

// The day the call's minutes begin: its log-on day. A log-on date that is
// no date, or lies after today, counts as today, or yesterday for a call
// that ran past midnight.
int32_t usage_start_day(const CallerRecord& caller, int32_t today) {
  int32_t day = dos_day(caller.date);
  if (day > 0 && day <= today) return day;
  return crosses_midnight(caller) ? today - 1 : today;
}

void log_late_call(const CallerRecord& caller, int32_t today) {
  int32_t day = dos_day(caller.date);
  if (day <= 0 || day >= today) return;
  // A call begun before midnight and first seen after it is no late one.
  if (day == today - 1 && crosses_midnight(caller)) return;
  uint16_t year;
  uint8_t month, mday;
  day_to_date(day, year, month, mday);
  log_line("?Taking in a call that logged on %d/%d/%d at %d:%02d, %d days ago.", mday, month,
           year, caller.hour(), caller.minute(), static_cast<int>(today - day));
}

// Takes the day's earlier calls of the caller off a record that counts the
// caller's whole day (the BBS counts minutes and kilobytes per day).
void take_off_earlier_calls(Database& db, CallerRecord& caller, int32_t day) {
  uint32_t onfor = 0;
  uint64_t dnkb = 0;
  for (const EarlierShare& e : earlier_calls(db, day, caller.name, caller.mday())) {
    log_line(" User already online for %u mins, downloaded %lu kb.", e.onfor,
             static_cast<unsigned long>(e.dnkb));
    onfor += e.onfor;
    dnkb += e.dnkb;
  }
  if (onfor > caller.onfor || dnkb > caller.dnkb) {
    // Fewer than the day's earlier calls: the BBS began its count again (a
    // restart, a new day of its own), and the record is the call's own.
    log_line("?%s: %u minutes and %lu kb today, fewer than the day's earlier calls (%u "
             "minutes, %llu kb); the BBS began its count again, the call counts them all.",
             caller.name, caller.onfor, static_cast<unsigned long>(caller.dnkb), onfor,
             static_cast<unsigned long long>(dnkb));
    return;
  }
  caller.onfor = static_cast<uint16_t>(caller.onfor - onfor);
  caller.dnkb -= static_cast<uint32_t>(dnkb);
}

}  // namespace

int32_t list_day_of(const CallerRecord& caller, int32_t today) {
  int32_t day = dos_day(caller.date);
  return day <= 0 || day > today ? today : day;
}

void CallBatch::load() {
  if (loaded_) return;
  loaded_ = true;
  const Settings& s = settings();
  totalonfor_ = static_cast<uint32_t>(state_value(db_, kTotalOnFor).value_or(s.totalonfor));
  newusers_ = static_cast<uint32_t>(state_value(db_, kNewUsers).value_or(s.newusers));
  next_seq_ = next_last_seq(db_);
  Query count(db_,
              "SELECT count(*) FROM (SELECT 1 FROM calls WHERE last_seq IS NOT NULL AND record "
              "IS NOT NULL ORDER BY last_seq DESC LIMIT ?1)");
  count.bind(1, std::max(settings().lastcallers, 0));
  if (count.next()) listed_ = static_cast<long>(count.integer(0));
}

void CallBatch::record_usage(const BatchCall& call) {
  const CallerRecord& caller = call.caller;
  if (caller.onfor > 1440) {
    if (!call.quiet)
      log_line("?Error, online for %u mins? (usage not recorded)",
               static_cast<unsigned>(caller.onfor));
    return;
  }
  // A damaged record's time word can say 24:63.
  if (caller.hour() > 23 || caller.minute() > 59) {
    if (!call.quiet)
      log_line("?The call of %s logged on at %d:%02d, which is no time: its minutes are not "
               "recorded.",
               caller.name, caller.hour(), caller.minute());
    return;
  }
  int32_t start = usage_start_day(caller, today_);
  const int node = call.node;
  // A node's first minutes make its usage file: no "On at" for them.
  if (!call.quiet && (since_.count(node) > 0 || has_usage_file(db_, node)))
    log_new(" On at %d:%02d for %u mins", caller.hour(), caller.minute(),
            static_cast<unsigned>(caller.onfor));
  spread_minutes(
      start, caller.hour(), caller.minute(), caller.onfor, today_,
      [&](int32_t day, int hour, int32_t share) {
        int32_t before = call.quiet ? 0 : minutes_held(node, day, hour);
        minutes_[{node, day, hour}] += share;
        return before;
      },
      !call.quiet);
  auto first = since_.find(node);
  if (first == since_.end() || start < first->second) since_[node] = start;
}

int32_t CallBatch::minutes_held(int node, int32_t day, int hour) {
  auto pending = minutes_.find({node, day, hour});
  return minutes_at(db_, node, day, hour) + (pending == minutes_.end() ? 0 : pending->second);
}

bool CallBatch::add(BatchCall call) {
  CallerRecord& caller = call.caller;
  CallId id = call_id_of(caller);
  if (holds_call(db_, call.node, id, caller.alias)) return false;
  load();
  int32_t day = list_day_of(caller, today_);
  if (call.day_counts) take_off_earlier_calls(db_, caller, day);
  if (!call.quiet) {
    if (day < today_ - 1)
      log_line("?The call of %s logged on before yesterday: it is in no day's list.",
               caller.name);
    log_late_call(caller, today_);
    if (call.node > settings().lines)
      log_line("?Node %d is above lines %d: its usage is kept and shown after nodes 1 to %d.",
               call.node, settings().lines, settings().lines);
  }
  if (!call.local && caller.onfor > 0) record_usage(call);

  const Settings& s = settings();
  CallRow row;
  row.node = call.node;
  row.id = id;
  row.alias = caller.alias;
  row.day = day;
  row.onfor = caller.onfor;
  row.kbdown = caller.dnkb;
  row.kbup = call.kbup;
  row.source = call.source;
  long blocks = 0;
  if (s.lastcallers >= 1 && last_n_decision(s, user_facts(caller))) {
    blocks = std::min<long>(listed_, s.lastcallers - 1) + 1;
    listed_ = std::min<long>(listed_ + 1, s.lastcallers);
    row.last_seq = next_seq_++;
  }
  row.record.assign(kCallerRecordSize, '\0');
  encode_max_user(caller, reinterpret_cast<uint8_t*>(row.record.data()));
  insert_call(db_, row);

  totalonfor_ += caller.onfor;
  newusers_ += caller.calls == 1 ? 1 : 0;
  ++calls_;
  if (!call.quiet) added_.push_back({caller.name, caller.calls == 1, blocks});
  return true;
}

void CallBatch::finish() {
  for (const auto& [at, minutes] : minutes_)
    add_minutes(db_, std::get<0>(at), std::get<1>(at), std::get<2>(at), minutes);
  for (const auto& [node, since] : since_) note_node(db_, node, since);
  if (!loaded_) return;
  set_state(db_, kTotalOnFor, totalonfor_);
  set_state(db_, kNewUsers, newusers_);
}

void CallBatch::log_added() const {
  for (const Added& a : added_) {
    log_new(":Added user %s.", a.name.c_str());
    if (a.new_user) log_more(": (New)");
    if (a.blocks > 0) {
      log_line(" Allocated %ld user blocks", a.blocks);
      log_line(" Added user to last n callers %s.", a.name.c_str());
    }
  }
}

}  // namespace velmor
