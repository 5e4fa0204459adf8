#include "intake/call_store.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "formats/taken_calls.h"
#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/file_replace.h"

namespace velmor {
namespace {

constexpr char kMagic[4] = {'V', 'L', 'C', 'J'};
constexpr uint8_t kVersion = 3;
constexpr uint8_t kLastCallersStaged = 2;
constexpr uint8_t kSortToday = 4;
constexpr uint8_t kSortYesterday = 8;
// "VLCJ", version, flags, totalonfor, newusers, per list (today's,
// yesterday's) its place and record count, the count of nodes whose usage
// files are staged (u16) and the nodes (u8 each), the records of today's
// list and then of yesterday's, CRC-32.
constexpr size_t kHeadSize = 4 + 1 + 1 + 4 + 4 + 2 * (4 + 4) + 2;
// Journals of one call (version 1, without the list byte, and 2): "VLCJ",
// version, flags (1 usage staged, 2 last callers staged, 4 sort), list
// (u8), node (u16), place, totalonfor, newusers, the record, CRC-32.
constexpr uint8_t kOneCallUsageStaged = 1;
constexpr uint8_t kOneCallSort = 4;
constexpr size_t kOneCallSize = 4 + 1 + 1 + 1 + 2 + 4 + 4 + 4 + kCallerRecordSize + 4;
// The most records a unit carries: today's and yesterday's lists of a BBS
// far busier than any.
constexpr uint32_t kMaxRecords = 1u << 20;

// Beside the file a link leads to, so that the link stays a link.
std::string staged_name(const std::string& path) { return path + ".new"; }

std::string final_name(const std::string& path) { return link_target(path).value_or(path); }

std::string reason() { return describe_error(errno); }

constexpr CallList kLists[2] = {CallList::kToday, CallList::kYesterday};

// Written whole, or not at all (the file is then removed); with `sync`
// flushed to the disk too.
bool write_whole(const std::string& path, const void* data, size_t n, bool sync,
                 std::string& why) {
  auto file = open_file(path, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (file && file->write(data, n) && (!sync || file->sync())) return true;
  why = reason();
  file.reset();
  remove_file(path);
  return false;
}

struct Staged {
  std::string target;
  std::string bytes;
};

std::vector<Staged> staged_files(const CallStore& call) {
  std::vector<Staged> out;
  for (const auto& [node, image] : call.usage) {
    std::string bytes(kUsageFileSize, '\0');
    encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
    out.push_back({final_name(usage_file_name(node)), std::move(bytes)});
  }
  if (call.last_callers) out.push_back({final_name(kLastCallersFile), *call.last_callers});
  out.push_back({final_name(kTakenCallsFile), call.taken});
  return out;
}

// The targets a journal names, in the order they are put in place.
std::vector<std::string> staged_targets(const CallJournal& journal) {
  std::vector<std::string> out;
  for (int node : journal.usage_nodes) out.push_back(final_name(usage_file_name(node)));
  if (journal.last_callers) out.push_back(final_name(kLastCallersFile));
  out.push_back(final_name(kTakenCallsFile));
  return out;
}

std::optional<CallJournal> read_journal() {
  auto file = open_file(kCallJournal, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  int64_t size = file->size();
  if (size < 0 || size > static_cast<int64_t>(kHeadSize + 256 + 2 * kMaxRecords * kCallerRecordSize + 4))
    return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(file->read(bytes.data(), bytes.size()));
  return decode_call_journal(bytes);
}

// The records at their place in their list, flushed, and nothing after
// them (a partial record left at the end goes).
bool write_records(CallList which, const ListAppend& list_append, std::string& why) {
  const char* name = call_list_file(which);
  if (!name || list_append.records.empty()) return true;
  int64_t at = list_append.at;
  int64_t end = at + static_cast<int64_t>(list_append.records.size());
  auto list = open_waiting(name, OpenMode::kCreateKeep, settings().timeout);
  if (list && list->seek(at) &&
      list->write(list_append.records.data(), list_append.records.size()) &&
      list->truncate(end) && list->sync())
    return true;
  why = reason();
  // Back to the list as it was, but for a partial record at its end.
  if (list && list->size() > at) list->truncate(at);
  return false;
}

// Takes the records out of their list again.
void cut_list_back(CallList which, const ListAppend& list_append) {
  const char* name = call_list_file(which);
  if (!name || list_append.records.empty()) return;
  if (auto list = open_file(name, OpenMode::kReadWrite, Share::kDenyReadWrite))
    list->truncate(list_append.at);
}

// Both lists; the one that failed is named in `failed`.
bool write_lists(const CallJournal& j, std::string& failed, std::string& why) {
  for (size_t i = 0; i < 2; ++i) {
    if (write_records(kLists[i], j.lists[i], why)) continue;
    failed = call_list_file(kLists[i]);
    if (i == 1) cut_list_back(kLists[0], j.lists[0]);
    return false;
  }
  return true;
}

bool set_totals(const CallJournal& j) {
  Settings& s = settings();
  s.totalonfor = j.totalonfor;
  s.newusers = j.newusers;
  return settings_persist();
}

// Puts the staged files in place; the ones already renamed are in place.
bool rename_staged(const CallJournal& j, std::string& failed, std::string& why) {
  for (const std::string& target : staged_targets(j)) {
    std::string staged = staged_name(target);
    if (file_exists(staged) && !rename_file(staged, target)) {
      failed = target;
      why = reason();
      return false;
    }
  }
  return true;
}

void remove_staged(const CallJournal& j) {
  for (const std::string& target : staged_targets(j)) remove_file(staged_name(target));
}

size_t record_count(const CallJournal& j) {
  return (j.lists[0].records.size() + j.lists[1].records.size()) / kCallerRecordSize;
}

// What the unit is, for the messages: "the call" (with `who`, "the call of
// Ann", and with `node` too, "the call of Ann on node 1"), "the 5 calls".
std::string unit_text(const CallJournal& j, bool who = false, bool node = false) {
  size_t n = record_count(j);
  if (n > 1) return "the " + std::to_string(n) + " calls";
  if (n == 0 || !who) return "the call";
  const std::string& bytes = j.lists[0].records.empty() ? j.lists[1].records : j.lists[0].records;
  CallerRecord caller;
  decode_max_user(reinterpret_cast<const uint8_t*>(bytes.data()), caller);
  std::string text = std::string("the call of ") + caller.name;
  if (node) text += " on node " + std::to_string(caller.line);
  return text;
}

std::optional<CallJournal> decode_one_call_journal(const uint8_t* b, size_t size) {
  bool v1 = b[4] == 1;
  size_t want = v1 ? kOneCallSize - 1 : kOneCallSize;
  if (size != want || decode_u32(b + size - 4) != crc32(b, size - 4)) return std::nullopt;
  uint8_t flags = b[5];
  const uint8_t* p = b + 6;
  CallList list = CallList::kToday;
  if (!v1) {
    if (*p > static_cast<uint8_t>(CallList::kNone)) return std::nullopt;
    list = static_cast<CallList>(*p++);
  }
  CallJournal j;
  int node = decode_u16(p);
  uint32_t place = decode_u32(p + 2);
  j.totalonfor = decode_u32(p + 6);
  j.newusers = decode_u32(p + 10);
  // A node names a usage file of two hex digits; a place is whole records.
  if (node < 1 || node > kMaxNodes || place % kCallerRecordSize != 0) return std::nullopt;
  if (list != CallList::kNone) {
    ListAppend& a = j.lists[static_cast<size_t>(list)];
    a.at = place;
    a.records.assign(reinterpret_cast<const char*>(p + 14), kCallerRecordSize);
    a.sort = (flags & kOneCallSort) != 0;
  }
  if (flags & kOneCallUsageStaged) j.usage_nodes.push_back(node);
  j.last_callers = (flags & kLastCallersStaged) != 0;
  return j;
}

}  // namespace

const char* call_list_file(CallList list) {
  switch (list) {
    case CallList::kToday: return kTodayFile;
    case CallList::kYesterday: return kYesterdayFile;
    case CallList::kNone: break;
  }
  return nullptr;
}

CallJournal journal_of(const CallStore& call) {
  CallJournal j;
  j.lists = call.lists;
  for (const auto& entry : call.usage) j.usage_nodes.push_back(entry.first);
  j.last_callers = call.last_callers.has_value();
  j.totalonfor = call.totalonfor;
  j.newusers = call.newusers;
  return j;
}

std::string encode_call_journal(const CallJournal& j) {
  size_t records = j.lists[0].records.size() + j.lists[1].records.size();
  std::vector<uint8_t> b(kHeadSize + j.usage_nodes.size() + records + 4);
  uint8_t* p = b.data();
  for (char c : kMagic) *p++ = static_cast<uint8_t>(c);
  *p++ = kVersion;
  *p++ = static_cast<uint8_t>((j.last_callers ? kLastCallersStaged : 0) |
                              (j.lists[0].sort ? kSortToday : 0) |
                              (j.lists[1].sort ? kSortYesterday : 0));
  encode_u32(p, j.totalonfor);
  encode_u32(p + 4, j.newusers);
  p += 8;
  for (const ListAppend& a : j.lists) {
    encode_u32(p, a.at);
    encode_u32(p + 4, static_cast<uint32_t>(a.records.size() / kCallerRecordSize));
    p += 8;
  }
  encode_u16(p, static_cast<uint16_t>(j.usage_nodes.size()));
  p += 2;
  for (int node : j.usage_nodes) *p++ = static_cast<uint8_t>(node);
  for (const ListAppend& a : j.lists) {
    std::memcpy(p, a.records.data(), a.records.size());
    p += a.records.size();
  }
  encode_u32(p, crc32(b.data(), static_cast<size_t>(p - b.data())));
  return std::string(b.begin(), b.end());
}

std::optional<CallJournal> decode_call_journal(const std::string& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  if (size < 5) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (b[i] != static_cast<uint8_t>(kMagic[i])) return std::nullopt;
  if (b[4] == 1 || b[4] == 2) return decode_one_call_journal(b, size);
  if (b[4] != kVersion || size < kHeadSize + 4) return std::nullopt;
  if (decode_u32(b + size - 4) != crc32(b, size - 4)) return std::nullopt;
  CallJournal j;
  uint8_t flags = b[5];
  j.last_callers = (flags & kLastCallersStaged) != 0;
  j.lists[0].sort = (flags & kSortToday) != 0;
  j.lists[1].sort = (flags & kSortYesterday) != 0;
  const uint8_t* p = b + 6;
  j.totalonfor = decode_u32(p);
  j.newusers = decode_u32(p + 4);
  p += 8;
  uint32_t counts[2];
  for (size_t i = 0; i < 2; ++i) {
    j.lists[i].at = decode_u32(p);
    counts[i] = decode_u32(p + 4);
    p += 8;
    if (j.lists[i].at % kCallerRecordSize != 0 || counts[i] > kMaxRecords) return std::nullopt;
  }
  size_t nodes = decode_u16(p);
  p += 2;
  size_t want = kHeadSize + nodes + (size_t{counts[0]} + counts[1]) * kCallerRecordSize + 4;
  if (size != want) return std::nullopt;
  for (size_t i = 0; i < nodes; ++i) {
    int node = *p++;
    if (node < 1) return std::nullopt;
    j.usage_nodes.push_back(node);
  }
  for (size_t i = 0; i < 2; ++i) {
    size_t n = size_t{counts[i]} * kCallerRecordSize;
    j.lists[i].records.assign(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  return j;
}

Stored store_call(const CallStore& call) {
  CallJournal j = journal_of(call);
  // A list reached through a link that may not be followed stops the unit:
  // the link and the file it names are left alone.
  std::vector<std::string> lists = {kTakenCallsFile};
  for (size_t i = 0; i < 2; ++i)
    if (!call.lists[i].records.empty()) lists.push_back(call_list_file(kLists[i]));
  for (const auto& entry : call.usage) lists.push_back(usage_file_name(entry.first));
  if (call.last_callers) lists.push_back(kLastCallersFile);
  std::string why, refused;
  for (const std::string& list : lists) link_target(list, &refused);
  if (!refused.empty()) {
    run_error("Not storing %s: %s.", unit_text(j).c_str(), refused.c_str());
    return Stored::kNotStored;
  }
  for (const Staged& s : staged_files(call)) {
    // Flushed before the commit: after a power cut a committed unit never
    // puts an empty or torn file in place (ext4 can leave a file's name
    // on the disk before its bytes).
    if (!write_whole(staged_name(s.target), s.bytes.data(), s.bytes.size(), true, why)) {
      run_error("Error writing [%s]: %s; %s is not stored.", staged_name(s.target).c_str(),
                why.c_str(), unit_text(j).c_str());
      remove_staged(j);
      return Stored::kNotStored;
    }
  }
  std::string journal = encode_call_journal(j);
  if (!write_whole(kCallJournal, journal.data(), journal.size(), true, why)) {
    run_error("Error writing [%s]: %s; %s is not stored.", kCallJournal, why.c_str(),
              unit_text(j).c_str());
    remove_staged(j);
    return Stored::kNotStored;
  }

  Settings& s = settings();
  uint32_t old_totalonfor = s.totalonfor;
  uint32_t old_newusers = s.newusers;
  std::string failed;
  bool done = write_lists(j, failed, why);
  if (!done) {
    run_error("Error writing callers file [%s]: %s; %s is not stored.", failed.c_str(),
              why.c_str(), unit_text(j).c_str());
  } else if (!set_totals(j)) {
    why = reason();
    run_error("Error writing config file %s: %s; %s is not stored.", kSettingsFileName,
              why.c_str(), unit_text(j).c_str());
    done = false;
    for (size_t i = 0; i < 2; ++i) cut_list_back(kLists[i], j.lists[i]);
  }
  if (!done) {
    s.totalonfor = old_totalonfor;
    s.newusers = old_newusers;
    remove_staged(j);
    remove_file(kCallJournal);
    return Stored::kNotStored;
  }

  failed.clear();
  if (!rename_staged(j, failed, why) || !remove_file(kCallJournal)) {
    if (failed.empty()) {
      failed = kCallJournal;
      why = reason();
    }
    run_fatal("Error putting [%s] in place: %s; the next run finishes storing %s.",
              failed.c_str(), why.c_str(), unit_text(j).c_str());
    return Stored::kPending;
  }
  return Stored::kStored;
}

bool finish_stored_call(bool& sort_today, bool& sort_yesterday) {
  if (!file_exists(kCallJournal)) return true;
  auto j = read_journal();
  if (!j) {
    // Cut short while it was written: nothing after it had begun, but
    // files may have been staged for it.
    log_line("?Removing the journal of a call that was cut short before it was stored [%s].",
             kCallJournal);
    remove_file(staged_name(final_name(kLastCallersFile)));
    remove_file(staged_name(final_name(kTakenCallsFile)));
    for (int node = 1; node <= kMaxNodes; ++node)
      remove_file(staged_name(final_name(usage_file_name(node))));
    remove_file(kCallJournal);
    return true;
  }
  log_line("?Finishing %s that was cut short.", unit_text(*j, true, true).c_str());
  std::string what = unit_text(*j, true);
  std::string why, failed;
  if (!write_lists(*j, failed, why)) {
    run_fatal("Error writing callers file [%s]: %s; cannot finish %s.", failed.c_str(),
              why.c_str(), what.c_str());
    return false;
  }
  if (!set_totals(*j)) {
    why = reason();
    run_fatal("Error writing config file %s: %s; cannot finish %s.", kSettingsFileName,
              why.c_str(), what.c_str());
    return false;
  }
  if (!rename_staged(*j, failed, why) || !remove_file(kCallJournal)) {
    if (failed.empty()) {
      failed = kCallJournal;
      why = reason();
    }
    run_fatal("Error putting [%s] in place: %s; cannot finish %s.", failed.c_str(), why.c_str(),
              what.c_str());
    return false;
  }
  if (j->lists[0].sort) sort_today = true;
  if (j->lists[1].sort) sort_yesterday = true;
  return true;
}

}  // namespace velmor
