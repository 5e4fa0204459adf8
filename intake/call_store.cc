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
constexpr uint8_t kVersion = 2;
constexpr uint8_t kUsageStaged = 1;
constexpr uint8_t kLastCallersStaged = 2;
constexpr uint8_t kSortAfter = 4;
// "VLCJ", version, flags, list (u8), node (u16), place, totalonfor,
// newusers, the record, CRC-32. Version 1 had no list: today's.
constexpr size_t kJournalSize = 4 + 1 + 1 + 1 + 2 + 4 + 4 + 4 + kCallerRecordSize + 4;
constexpr size_t kJournalSizeV1 = kJournalSize - 1;

// Beside the file a link leads to, so that the link stays a link.
std::string staged_name(const std::string& path) { return path + ".new"; }

std::string final_name(const std::string& path) { return link_target(path).value_or(path); }

std::string reason() { return describe_error(errno); }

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
  if (call.usage) {
    std::string bytes(kUsageFileSize, '\0');
    encode_usage_image(*call.usage, reinterpret_cast<uint8_t*>(bytes.data()));
    out.push_back({final_name(usage_file_name(call.node)), std::move(bytes)});
  }
  if (call.last_callers) out.push_back({final_name(kLastCallersFile), *call.last_callers});
  out.push_back({final_name(kTakenCallsFile), call.taken});
  return out;
}

// The targets a journal names, in the order they are put in place.
std::vector<std::string> staged_targets(const CallJournal& journal) {
  std::vector<std::string> out;
  if (journal.usage) out.push_back(final_name(usage_file_name(journal.node)));
  if (journal.last_callers) out.push_back(final_name(kLastCallersFile));
  out.push_back(final_name(kTakenCallsFile));
  return out;
}

std::optional<CallJournal> read_journal() {
  auto file = open_file(kCallJournal, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  std::string bytes(kJournalSize + 1, '\0');
  bytes.resize(file->read(bytes.data(), bytes.size()));
  return decode_call_journal(bytes);
}

// The record at its place in its list, flushed, and nothing after it (a
// partial record left at the end goes).
bool write_record(const CallJournal& j, std::string& why) {
  const char* name = call_list_file(j.list);
  if (!name) return true;
  auto list = open_waiting(name, OpenMode::kCreateKeep, settings().timeout);
  if (list && list->seek(j.list_at) && list->write(j.record.data(), j.record.size()) &&
      list->truncate(static_cast<int64_t>(j.list_at) + static_cast<int64_t>(kCallerRecordSize)) &&
      list->sync())
    return true;
  why = reason();
  // Back to the list as it was, but for a partial record at its end.
  if (list && list->size() > static_cast<int64_t>(j.list_at)) list->truncate(j.list_at);
  return false;
}

// Takes the record out of its list again.
void cut_list_back(const CallJournal& j) {
  const char* name = call_list_file(j.list);
  if (!name) return;
  if (auto list = open_file(name, OpenMode::kReadWrite, Share::kDenyReadWrite))
    list->truncate(j.list_at);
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

CallJournal journal_of(const CallStore& call) {
  CallJournal j;
  j.node = call.node;
  j.list = call.list;
  j.list_at = call.list_at;
  j.record = call.record;
  j.totalonfor = call.totalonfor;
  j.newusers = call.newusers;
  j.usage = call.usage.has_value();
  j.last_callers = call.last_callers.has_value();
  j.sort = call.sort;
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

std::string encode_call_journal(const CallStore& call, bool usage, bool last_callers) {
  std::vector<uint8_t> b(kJournalSize);
  uint8_t* p = b.data();
  for (char c : kMagic) *p++ = static_cast<uint8_t>(c);
  *p++ = kVersion;
  *p++ = static_cast<uint8_t>((usage ? kUsageStaged : 0) | (last_callers ? kLastCallersStaged : 0) |
                              (call.sort ? kSortAfter : 0));
  *p++ = static_cast<uint8_t>(call.list);
  encode_u16(p, static_cast<uint16_t>(call.node));
  encode_u32(p + 2, call.list_at);
  encode_u32(p + 6, call.totalonfor);
  encode_u32(p + 10, call.newusers);
  p += 14;
  std::memcpy(p, call.record.data(), kCallerRecordSize);
  p += kCallerRecordSize;
  encode_u32(p, crc32(b.data(), static_cast<size_t>(p - b.data())));
  return std::string(b.begin(), b.end());
}

std::optional<CallJournal> decode_call_journal(const std::string& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 5) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (b[i] != static_cast<uint8_t>(kMagic[i])) return std::nullopt;
  bool v1 = b[4] == 1;
  if (!v1 && b[4] != kVersion) return std::nullopt;
  size_t size = v1 ? kJournalSizeV1 : kJournalSize;
  if (bytes.size() != size) return std::nullopt;
  if (decode_u32(b + size - 4) != crc32(b, size - 4)) return std::nullopt;
  CallJournal j;
  j.usage = (b[5] & kUsageStaged) != 0;
  j.last_callers = (b[5] & kLastCallersStaged) != 0;
  j.sort = (b[5] & kSortAfter) != 0;
  const uint8_t* p = b + 6;
  if (!v1) {
    if (*p > static_cast<uint8_t>(CallList::kNone)) return std::nullopt;
    j.list = static_cast<CallList>(*p++);
  }
  j.node = decode_u16(p);
  j.list_at = decode_u32(p + 2);
  j.totalonfor = decode_u32(p + 6);
  j.newusers = decode_u32(p + 10);
  std::memcpy(j.record.data(), p + 14, kCallerRecordSize);
  // A node names a usage file of two hex digits; a place is whole records.
  if (j.node < 1 || j.node > kMaxNodes || j.list_at % kCallerRecordSize != 0) return std::nullopt;
  return j;
}

Stored store_call(const CallStore& call) {
  CallJournal j = journal_of(call);
  // A list reached through a link that may not be followed stops the call:
  // the link and the file it names are left alone.
  std::vector<std::string> lists = {kTakenCallsFile};
  if (const char* list = call_list_file(call.list)) lists.push_back(list);
  if (call.usage) lists.push_back(usage_file_name(call.node));
  if (call.last_callers) lists.push_back(kLastCallersFile);
  std::string why, refused;
  for (const std::string& list : lists) link_target(list, &refused);
  if (!refused.empty()) {
    run_error("Not storing the call: %s.", refused.c_str());
    return Stored::kNotStored;
  }
  for (const Staged& s : staged_files(call)) {
    // Flushed before the commit: after a power cut a committed call never
    // puts an empty or torn file in place (ext4 can leave a file's name
    // on the disk before its bytes).
    if (!write_whole(staged_name(s.target), s.bytes.data(), s.bytes.size(), true, why)) {
      run_error("Error writing [%s]: %s; the call is not stored.", staged_name(s.target).c_str(),
                why.c_str());
      remove_staged(j);
      return Stored::kNotStored;
    }
  }
  std::string journal = encode_call_journal(call, j.usage, j.last_callers);
  if (!write_whole(kCallJournal, journal.data(), journal.size(), true, why)) {
    run_error("Error writing [%s]: %s; the call is not stored.", kCallJournal, why.c_str());
    remove_staged(j);
    return Stored::kNotStored;
  }

  Settings& s = settings();
  uint32_t old_totalonfor = s.totalonfor;
  uint32_t old_newusers = s.newusers;
  bool done = write_record(j, why);
  if (!done) {
    run_error("Error writing callers file [%s]: %s; the call is not stored.",
              call_list_file(j.list), why.c_str());
  } else if (!set_totals(j)) {
    why = reason();
    run_error("Error writing config file %s: %s; the call is not stored.", kSettingsFileName,
              why.c_str());
    done = false;
    cut_list_back(j);
  }
  if (!done) {
    s.totalonfor = old_totalonfor;
    s.newusers = old_newusers;
    remove_staged(j);
    remove_file(kCallJournal);
    return Stored::kNotStored;
  }

  std::string failed;
  if (!rename_staged(j, failed, why) || !remove_file(kCallJournal)) {
    if (failed.empty()) {
      failed = kCallJournal;
      why = reason();
    }
    run_fatal("Error putting [%s] in place: %s; the next run finishes storing the call.",
              failed.c_str(), why.c_str());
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
  CallerRecord caller;
  decode_max_user(j->record.data(), caller);
  log_line("?Finishing the call of %s on node %d that was cut short.", caller.name, j->node);
  std::string why, failed;
  if (!write_record(*j, why)) {
    run_fatal("Error writing callers file [%s]: %s; cannot finish the call of %s.",
              call_list_file(j->list), why.c_str(), caller.name);
    return false;
  }
  if (!set_totals(*j)) {
    why = reason();
    run_fatal("Error writing config file %s: %s; cannot finish the call of %s.", kSettingsFileName,
              why.c_str(), caller.name);
    return false;
  }
  if (!rename_staged(*j, failed, why) || !remove_file(kCallJournal)) {
    if (failed.empty()) {
      failed = kCallJournal;
      why = reason();
    }
    run_fatal("Error putting [%s] in place: %s; cannot finish the call of %s.", failed.c_str(),
              why.c_str(), caller.name);
    return false;
  }
  if (j->sort) (j->list == CallList::kYesterday ? sort_yesterday : sort_today) = true;
  return true;
}

}  // namespace velmor
