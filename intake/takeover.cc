#include "intake/takeover.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/activity_log.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "formats/usage_file.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "platform/whole_file.h"
#include "store/call_rows.h"
#include "store/kept_calls.h"
#include "store/store_state.h"
#include "store/usage_rows.h"

namespace velmor {
namespace {

// The mark of a file the take-over took over (not one written from the
// store).
constexpr int64_t kTakenOverMark = -2;

// Where a name stands among the files that only the earlier version used
// (its record of the calls, its journals, then node by node its inbox and
// staged usage files); none for any other name. Read off the name, so that
// a run looks at the folder's few entries, not at every name there could be.
std::optional<int> earlier_file_rank(std::string_view name) {
  static constexpr std::string_view kFixed[] = {kEarlierIdsFile, kEarlierJournal,
                                                kEarlierRollover, "lastcall.dat.new",
                                                "velmor.ids.new"};
  constexpr int kFixedCount = static_cast<int>(std::size(kFixed));
  for (int i = 0; i < kFixedCount; ++i)
    if (name == kFixed[i]) return i;
  // INBOXhh.DAT, USAGEhh.DAT.new, USAGEhh.DAT.rol: the node's digits read
  // off the name, the name then matched whole against the one it makes.
  if (name.size() < 7) return std::nullopt;
  int node = decode_hex_pair(name.substr(5, 2));
  if (node < 1 || node > kMaxNodes) return std::nullopt;
  const std::string per_node[] = {earlier_inbox_name(node), usage_file_name(node) + ".new",
                                  usage_file_name(node) + ".rol"};
  for (int kind = 0; kind < 3; ++kind)
    if (name == per_node[kind]) return kFixedCount + (node - 1) * 3 + kind;
  return std::nullopt;
}

// Everything an earlier version's files hold, as this run finds it: the
// files, and what a journal of theirs says they should hold.
struct EarlierFolder {
  int32_t today = 0;  // the day today's list and usage slot 1 stood for
  std::array<std::string, 2> lists;  // today's, yesterday's records
  std::optional<std::string> last_callers;
  std::map<int, std::string> usage;  // by node
  std::optional<std::string> ids;
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
  std::vector<std::string> leftovers;  // removed once the store holds it all
  bool any = false;
};

// A file of the folder, read; a link somebody else could have put there is
// not followed (what it names could be any file of the sysop's).
std::optional<std::string> read_own(const std::string& name) {
  std::string refused;
  if (!link_target(name, &refused) && !refused.empty()) {
    log_line("?Not taking [%s] over: %s.", name.c_str(), refused.c_str());
    return std::nullopt;
  }
  auto bytes = read_whole_file(name);
  if (!bytes)
    log_line("?Cannot read [%s] to take it over: %s.", name.c_str(), describe_error(errno).c_str());
  return bytes;
}

std::optional<std::string> read_if_there(const std::string& name, EarlierFolder& folder) {
  if (!file_exists(name)) return std::nullopt;
  folder.any = true;
  return read_own(name);
}

bool holds_record(const std::string& list, std::string_view record) {
  for (size_t at = 0; at + kCallerRecordSize <= list.size(); at += kCallerRecordSize)
    if (std::string_view(list).substr(at, kCallerRecordSize) == record) return true;
  return false;
}

// A roll-over cut short: its staged usage files are the rolled ones, and
// today's list becomes yesterday's unless that was done already.
void finish_rollover(EarlierFolder& folder) {
  auto bytes = read_if_there(kEarlierRollover, folder);
  if (!bytes) return;
  folder.leftovers.push_back(kEarlierRollover);
  auto roll = decode_earlier_rollover(*bytes);
  if (!roll) {
    log_line("?Roll-over journal [%s] damaged: the files are taken as they are.",
             kEarlierRollover);
    return;
  }
  folder.today = roll->moment.day;
  if (!roll->list_existed) {
    folder.lists[1].clear();  // yesterday's went: there was no today's to take its place
  } else if (file_exists(kTodayFile)) {
    folder.lists[1] = folder.lists[0];
    folder.lists[0].clear();
  }
  for (int node = 1; node <= kMaxNodes; ++node) {
    std::string staged = usage_file_name(node) + ".rol";
    if (auto rolled = read_if_there(staged, folder)) folder.usage[node] = *rolled;
  }
  log_line("?Finishing the roll-over to %s that was cut short.", stamp_show(roll->moment).c_str());
}

// The calls a journal holds: records not in their lists go there, and the
// newest image of each file it names stands for the file (the files may
// have lost what a power cut took back). Behind a damaged unit no image is
// believed: it may be older than the file.
void finish_journal(EarlierFolder& folder) {
  auto bytes = read_if_there(kEarlierJournal, folder);
  if (!bytes) return;
  folder.leftovers.push_back(kEarlierJournal);
  size_t damaged = 0;
  std::vector<EarlierUnit> units = decode_earlier_journal(*bytes, damaged);
  if (damaged > 0)
    log_line("?Journal [%s]: %zu damaged units passed over; the files are believed over it.",
             kEarlierJournal, damaged);
  for (const EarlierUnit& unit : units) {
    for (size_t i = 0; i < 2; ++i) {
      const std::string& records = unit.records[i];
      for (size_t at = 0; at + kCallerRecordSize <= records.size(); at += kCallerRecordSize) {
        std::string_view record = std::string_view(records).substr(at, kCallerRecordSize);
        if (!holds_record(folder.lists[i], record)) folder.lists[i].append(record);
      }
    }
    if (damaged > 0) continue;
    for (const auto& [name, image] : unit.images) {
      if (name == kLastCallersFile) {
        folder.last_callers = image;
      } else if (name == kEarlierIdsFile) {
        folder.ids = image;
      } else {
        for (int node = 1; node <= kMaxNodes; ++node)
          if (name == usage_file_name(node)) folder.usage[node] = image;
      }
    }
    folder.totalonfor = std::max(folder.totalonfor, unit.totalonfor);
    folder.newusers = std::max(folder.newusers, unit.newusers);
  }
}

EarlierFolder read_earlier_folder(int32_t today, const Stamp& lastrun) {
  EarlierFolder folder;
  folder.today = lastrun.day >= 1 ? lastrun.day : today;
  folder.lists[0] = read_if_there(kTodayFile, folder).value_or("");
  folder.lists[1] = read_if_there(kYesterdayFile, folder).value_or("");
  folder.last_callers = read_if_there(kLastCallersFile, folder);
  for (int node = 1; node <= kMaxNodes; ++node) {
    if (auto bytes = read_if_there(usage_file_name(node), folder)) folder.usage[node] = *bytes;
    for (const char* staged : {".new", ".rol"})
      if (file_exists(usage_file_name(node) + staged))
        folder.leftovers.push_back(usage_file_name(node) + staged);
  }
  folder.ids = read_if_there(kEarlierIdsFile, folder);
  if (folder.ids) folder.leftovers.push_back(kEarlierIdsFile);
  for (const std::string name : {"lastcall.dat.new", "velmor.ids.new"})
    if (file_exists(name)) folder.leftovers.push_back(name);
  folder.totalonfor = settings().totalonfor;
  folder.newusers = settings().newusers;
  finish_rollover(folder);
  finish_journal(folder);
  return folder;
}

// A record's node: the line written into it (a single-node system's is 1).
int node_of(const MaxUser& caller) { return caller.line == 0 ? 1 : caller.line; }

size_t import_list(Database& db, const std::string& records, int32_t day) {
  size_t count = 0;
  for (size_t at = 0; at + kCallerRecordSize <= records.size(); at += kCallerRecordSize) {
    CallerRecord caller;
    decode_max_user(reinterpret_cast<const uint8_t*>(records.data() + at), caller);
    CallRow row;
    row.node = node_of(caller);
    row.id = call_id_of(caller);
    row.alias = caller.alias;
    row.day = day;
    row.record = records.substr(at, kCallerRecordSize);
    row.onfor = caller.onfor;
    row.kbdown = caller.dnkb;
    row.source = kFromEarlierVersion;
    insert_call(db, row);
    ++count;
  }
  return count;
}

// The last callers, in their order: a call that a list holds gets its place
// there; one that no list holds any more is kept for this list alone.
void import_last_callers(Database& db, const std::string& records) {
  int64_t seq = next_last_seq(db);
  for (size_t at = 0; at + kCallerRecordSize <= records.size(); at += kCallerRecordSize, ++seq) {
    CallerRecord caller;
    decode_max_user(reinterpret_cast<const uint8_t*>(records.data() + at), caller);
    if (place_in_last_callers(db, node_of(caller), call_id_of(caller), seq)) continue;
    CallRow row;
    row.node = node_of(caller);
    row.id = call_id_of(caller);
    row.alias = caller.alias;
    row.record = records.substr(at, kCallerRecordSize);
    row.onfor = caller.onfor;
    row.kbdown = caller.dnkb;
    row.last_seq = seq;
    row.source = kFromEarlierVersion;
    insert_call(db, row);
  }
}

// A usage file's days, slot 1 being `today`, up to its first slot not in
// use.
void import_usage(Database& db, int node, const std::string& bytes, int32_t today) {
  if (bytes.size() < kUsageFileSize) {
    log_line("?Error usage file size is %ld, expecting %ld, resetting!",
             static_cast<long>(bytes.size()), static_cast<long>(kUsageFileSize));
    note_node(db, node, today);
    return;
  }
  UsageImage image;
  decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
  int32_t since = today;
  for (size_t slot = 1; slot < kUsageSlots && image[slot].inuse; ++slot) {
    int32_t day = today - static_cast<int32_t>(slot) + 1;
    since = day;
    for (int hour = 0; hour < 24; ++hour) {
      int32_t minutes = image[slot].minutes[static_cast<size_t>(hour)];
      if (minutes != 0) add_minutes(db, node, day, hour, minutes);
    }
  }
  note_node(db, node, since);
}

CallId id_of(const EarlierCallId& id) { return CallId{id.name, id.calls, id.date, id.time}; }

// The calls the earlier version named as taken in, and the caller logs'
// places; gives the last inbox entry taken in per node.
std::map<int, uint32_t> import_ids(Database& db, const EarlierIds& ids) {
  auto known = [&](int node, const EarlierCallId& id, int source) {
    if (holds_call(db, node, id_of(id), "")) return;
    CallRow row;
    row.node = node;
    row.id = id_of(id);
    row.source = source;
    insert_call(db, row);
  };
  for (const auto& [node, id] : ids.by_node) known(node, id, kFromEarlierVersion);
  for (const auto& [node, id] : ids.log_last)
    known(node, id, kFromEarlierVersion | kFromCallerLog);
  for (const auto& [name, place] : ids.logs) set_log_place(db, name, {place.position, place.first_crc});
  return ids.kept;
}

// The calls kept in the inboxes and not yet taken in, kept in the store.
size_t import_inboxes(Database& db, const std::map<int, uint32_t>& taken,
                      std::vector<std::string>& leftovers) {
  size_t waiting = 0;
  for (int node = 1; node <= kMaxNodes; ++node) {
    std::string name = earlier_inbox_name(node);
    if (!file_exists(name)) continue;
    leftovers.push_back(name);
    auto bytes = read_own(name);
    if (!bytes) continue;
    size_t damaged = 0;
    auto last = taken.find(node);
    for (const EarlierKept& entry : decode_earlier_inbox(*bytes, damaged)) {
      if (entry.node != node || (last != taken.end() && entry.number <= last->second)) continue;
      KeptCall call;
      call.node = entry.node;
      call.baud = entry.baud;
      call.local = entry.local;
      call.kept_at = entry.kept_at;
      call.record = entry.record;
      if (keep_call(db, call) == Keeping::kKept) ++waiting;
    }
    if (damaged > 0)
      log_line("?Kept calls [%s]: %zu entries damaged or cut short, passed over; the others "
               "are taken in.",
               name.c_str(), damaged);
  }
  return waiting;
}

}  // namespace

std::vector<std::string> take_over_earlier_files(Database& db, int32_t today,
                                                 const Stamp& lastrun) {
  if (state_value(db, kTakenOver)) return {};
  set_state(db, kTakenOver, today);
  EarlierFolder folder = read_earlier_folder(today, lastrun);
  bool inboxes = false;
  for (int node = 1; node <= kMaxNodes && !inboxes; ++node)
    inboxes = file_exists(earlier_inbox_name(node));
  if (!folder.any && !inboxes) return {};

  size_t listed = import_list(db, folder.lists[1], folder.today - 1) +
                  import_list(db, folder.lists[0], folder.today);
  if (folder.last_callers) import_last_callers(db, *folder.last_callers);
  for (const auto& [node, bytes] : folder.usage) import_usage(db, node, bytes, folder.today);
  std::map<int, uint32_t> taken;
  std::optional<EarlierIds> ids;
  if (folder.ids) ids = decode_earlier_ids(*folder.ids);
  if (ids) {
    taken = import_ids(db, *ids);
  } else {
    if (folder.ids) log_line("?Damaged [%s]: looking for calls in the callers lists.", kEarlierIdsFile);
    // Without it a node's last-user file may name a call taken in long ago.
    if (lastrun.day >= 1 || listed > 0) set_state(db, kTakenOverBlind, folder.today);
  }
  size_t waiting = import_inboxes(db, taken, folder.leftovers);
  set_state(db, kTotalOnFor, folder.totalonfor);
  set_state(db, kNewUsers, folder.newusers);
  log_line("*Taking the earlier files into the store [%s]: %zu calls of the lists, the usage "
           "of %zu nodes, %zu calls waiting.",
           "velmor.db", listed, folder.usage.size(), waiting);
  // Known again as taken over should a run stop before it has removed them.
  for (const std::string& name : folder.leftovers) {
    if (auto bytes = read_whole_file(name)) {
      FileMark mark = mark_of_bytes(*bytes);
      mark.generation = kTakenOverMark;
      set_file_mark(db, name, mark);
    }
  }
  return folder.leftovers;
}

bool takes_over(Database& db) { return !state_value(db, kTakenOver); }

EarlierFilesLeft earlier_files_left(Database& db) {
  EarlierFilesLeft left;
  if (takes_over(db)) return left;
  // Every run looks: one reading of the folder, not an open for each name.
  auto there = folder_entries(".");
  if (!there) return left;
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& name : *there)
    if (std::optional<int> rank = earlier_file_rank(name)) found.emplace_back(*rank, name);
  std::sort(found.begin(), found.end());
  for (const auto& [rank, name] : found) {
    auto bytes = read_whole_file(name);
    if (!bytes) continue;
    std::optional<FileMark> mark = file_mark(db, name);
    bool as_taken = mark && mark->generation == kTakenOverMark && mark_of_bytes(*bytes).same_bytes(*mark);
    // A staged file alone says nothing: that version made them only with a
    // journal.
    bool staged = name.size() > 4 && (name.compare(name.size() - 4, 4, ".new") == 0 ||
                                      name.compare(name.size() - 4, 4, ".rol") == 0);
    if (as_taken || staged) {
      left.taken_over.push_back(name);
    } else if (left.changed.empty()) {
      left.changed = name;
    }
  }
  return left;
}

void remove_earlier_files(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!remove_file(name) && errno != ENOENT)
      log_line("?Cannot remove [%s], which the store has taken over: %s.", name.c_str(),
               describe_error(errno).c_str());
  }
}

}  // namespace velmor
