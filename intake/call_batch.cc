#include "intake/call_batch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/caller_log.h"
#include "intake/usage_record.h"
#include "platform/file.h"
#include "platform/record_reader.h"

namespace velmor {
namespace {

// Whether the call ran past the midnight after its log-on.
bool crosses_midnight(const CallerRecord& caller) {
  return ((caller.hour() * 60 + caller.minute() + caller.onfor) & 0xFFFF) > 1440;
}

// The usage slot in which the call's minutes begin: the slot of its log-on
// day (slot k is the day k - 1 days ago). A log-on date that is no date, or
// lies after today, counts as today's, or yesterday's for a call that ran
// past midnight.
int usage_start_slot(const CallerRecord& caller, int32_t today) {
  int32_t day = dos_day(caller.date);
  if (day > 0 && day <= today) return static_cast<int>(std::min<int32_t>(today - day + 1, 1000));
  return crosses_midnight(caller) ? 2 : 1;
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

}  // namespace

CallList list_of(const CallerRecord& caller, int32_t today) {
  int32_t day = dos_day(caller.date);
  if (day <= 0 || day >= today) return CallList::kToday;
  return day == today - 1 ? CallList::kYesterday : CallList::kNone;
}

CallBatch::ListState& CallBatch::list_state(CallList which) {
  ListState& state = lists_[static_cast<size_t>(which)];
  if (state.loaded) return state;
  state.loaded = true;
  const char* name = call_list_file(which);
  if (!file_exists(name)) return state;
  auto list = open_file(name, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    log_line("?Error opening callers file [%s]: %s; begun anew.", name,
             describe_error(errno).c_str());
    return state;
  }
  uint32_t count = 0;
  RecordReader records(*list, kCallerRecordSize);
  while (const uint8_t* bytes = records.next()) {
    ++count;
    CallerRecord earlier;
    decode_max_user(bytes, earlier);
    state.earlier.push_back({earlier.name, earlier.mday(), earlier.onfor, earlier.dnkb});
    state.max_key = std::max(state.max_key, call_time_key(earlier.date, earlier.time));
  }
  state.append.at = count * static_cast<uint32_t>(kCallerRecordSize);
  return state;
}

bool CallBatch::usage_for(const BatchCall& call, int slot) {
  const CallerRecord& caller = call.caller;
  // The days from the call's to today are days of the file, whether
  // anybody else called on them or not.
  auto in_use = [slot](UsageImage& image) {
    for (int d = 1; d <= slot; ++d) image[static_cast<size_t>(d)].inuse = 1;
  };
  auto held = usage_.find(call.node);
  if (held == usage_.end()) {
    UsageImage image;
    bool created = false;
    switch (prepare_usage(call.node, slot, caller.hour(), caller.minute(), caller.onfor, image,
                          created, !call.quiet)) {
      case UsagePrepared::kImage:
        in_use(image);
        usage_[call.node] = image;
        return true;
      case UsagePrepared::kNothing: return true;
      case UsagePrepared::kFailed:
        note_error("Cannot read the usage file of node %d [%s]; the call is not stored.",
                   call.node, usage_file_name(call.node).c_str());
        return false;
    }
    return false;
  }
  if (caller.onfor > 1440) {
    if (!call.quiet)
      log_line("?Error, online for %u mins? (usage not recorded)", static_cast<unsigned>(caller.onfor));
    return true;
  }
  if (!call.quiet)
    log_new(" On at %d:%02d for %u mins", caller.hour(), caller.minute(),
            static_cast<unsigned>(caller.onfor));
  spread_minutes(held->second, slot, caller.hour(), caller.minute(), caller.onfor, !call.quiet);
  in_use(held->second);
  return true;
}

bool CallBatch::load_last_callers() {
  if (last_loaded_) return true;
  if (file_exists(kLastCallersFile)) {
    auto file = open_waiting(kLastCallersFile, OpenMode::kRead, settings().timeout);
    if (!file) {
      log_line("!Error opening last n callers file [%s].", kLastCallersFile);
      return false;
    }
    RecordReader records(*file, kCallerRecordSize);
    while (const uint8_t* bytes = records.next()) {
      last_callers_.emplace_back();
      decode_max_user(bytes, last_callers_.back());
    }
  }
  last_loaded_ = true;
  return true;
}

long CallBatch::add_to_last_callers(const CallerRecord& caller) {
  size_t n = static_cast<size_t>(settings().lastcallers);
  long blocks = static_cast<long>(std::min(last_callers_.size(), n - 1) + 1);
  last_callers_.push_back(caller);
  // The newest n stay; anything beyond (a lowered count) goes.
  while (last_callers_.size() > n) last_callers_.pop_front();
  last_changed_ = true;
  return blocks;
}

bool CallBatch::add(BatchCall call) {
  CallerRecord& caller = call.caller;
  CallList which = list_of(caller, today_);
  ListState* state = which == CallList::kNone ? nullptr : &list_state(which);
  if (state && call.day_counts) {
    // The BBS counts minutes and kilobytes per day: the call's own share is
    // what its record says less the caller's earlier calls of the day.
    uint32_t onfor = 0;
    uint64_t dnkb = 0;
    for (const Earlier& e : state->earlier) {
      if (e.name != caller.name || e.mday != caller.mday()) continue;
      log_line(" User already online for %u mins, downloaded %lu kb.", e.onfor,
               static_cast<unsigned long>(e.dnkb));
      onfor += e.onfor;
      dnkb += e.dnkb;
    }
    if (onfor > caller.onfor || dnkb > caller.dnkb) {
      // Fewer than the day's earlier calls: the BBS began its count again
      // (a restart, a new day of its own), and the record is the call's own.
      log_line("?%s: %u minutes and %lu kb today, fewer than the day's earlier calls (%u "
               "minutes, %llu kb); the BBS began its count again, the call counts them all.",
               caller.name, caller.onfor, static_cast<unsigned long>(caller.dnkb), onfor,
               static_cast<unsigned long long>(dnkb));
    } else {
      caller.onfor = static_cast<uint16_t>(caller.onfor - onfor);
      caller.dnkb -= static_cast<uint32_t>(dnkb);
    }
  }
  if (which == CallList::kNone && !call.quiet)
    log_line("?The call of %s logged on before yesterday: it is in no day's list.", caller.name);
  if (!call.quiet) log_late_call(caller, today_);
  if (call.node > settings().lines && !call.quiet)
    log_line("?Node %d is above lines %d: its usage is kept, but the node report leaves it out.",
             call.node, settings().lines);

  // What may fail comes first; nothing of the call is in the batch then.
  const Settings& s = settings();
  bool listed = s.lastcallers >= 1 && last_n_decision(s, user_facts(caller));
  if (listed && !load_last_callers()) {
    note_error("Cannot read the last callers file [%s]; the call is not stored.",
               kLastCallersFile);
    return false;
  }
  if (!call.local && caller.onfor > 0) {
    int slot = usage_start_slot(caller, today_);
    if (slot >= static_cast<int>(kUsageSlots)) {
      if (!call.quiet)
        log_line("?The call began before the usage files reach back: its minutes are not "
                 "recorded.");
    } else if (!usage_for(call, slot)) {
      return false;
    }
  }
  long blocks = listed ? add_to_last_callers(caller) : 0;

  totalonfor_ = totalonfor_.value_or(s.totalonfor) + caller.onfor;
  newusers_ = newusers_.value_or(s.newusers) + (caller.calls == 1 ? 1 : 0);
  if (state) {
    uint32_t key = call_time_key(caller.date, caller.time);
    // Date first: a call begun before midnight belongs before today's.
    if (key < state->max_key) state->append.sort = true;
    state->max_key = std::max(state->max_key, key);
    state->earlier.push_back({caller.name, caller.mday(), caller.onfor, caller.dnkb});
    std::string record(kCallerRecordSize, '\0');
    encode_max_user(caller, reinterpret_cast<uint8_t*>(record.data()));
    state->append.records += record;
  }
  ++calls_;
  if (!call.quiet) added_.push_back({caller.name, caller.calls == 1, blocks});
  return true;
}

Stored CallBatch::store(const std::string& taken) {
  CallStore unit;
  for (size_t i = 0; i < 2; ++i) unit.lists[i] = lists_[i].append;
  unit.usage = usage_;
  if (last_changed_) {
    std::string bytes(last_callers_.size() * kCallerRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    for (const CallerRecord& caller : last_callers_) {
      encode_max_user(caller, p);
      p += kCallerRecordSize;
    }
    unit.last_callers = std::move(bytes);
  }
  unit.taken = taken;
  const Settings& s = settings();
  unit.totalonfor = totalonfor_.value_or(s.totalonfor);
  unit.newusers = newusers_.value_or(s.newusers);
  Stored stored = store_call(unit);
  if (stored != Stored::kStored) return stored;
  for (const Added& a : added_) {
    log_new(":Added user %s.", a.name.c_str());
    if (a.new_user) log_more(": (New)");
    if (a.blocks > 0) {
      log_line(" Allocated %ld user blocks", a.blocks);
      log_line(" Added user to last n callers %s.", a.name.c_str());
    }
  }
  return stored;
}

}  // namespace velmor
