#include "intake/call_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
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
constexpr uint8_t kVersion = 4;
constexpr uint8_t kSortToday = 4;
constexpr uint8_t kSortYesterday = 8;
// A unit: "VLCJ", version, flags, totalonfor, newusers, per list (today's,
// yesterday's) its place and record count, the count of files (u16), the
// boot it was written in (its length, u8, and text), the records of today's
// list and then of yesterday's, per file its name's length (u8), its name
// and its length (u32) and bytes, CRC-32.
constexpr size_t kHeadSize = 4 + 1 + 1 + 4 + 4 + 2 * (4 + 4) + 2 + 1;
// The journal: "VLCL", version, the boot of the system its units were
// written in (its length, u8, and text); then units one after another, each
// its length (u32), its bytes, its length again and a byte that says whether
// it was applied whole (kApplied) or not yet (kPending), written over once
// it is. A run reads only the head and the last unit, from the end, unless
// something is to be done again. An older program's journal is one unit of one call, from its start.
constexpr char kLogMagic[4] = {'V', 'L', 'C', 'L'};
constexpr uint8_t kLogVersion = 1;
constexpr char kApplied = 'A';
constexpr char kPending = 'P';
// Past this, the next unit settles the journal first: the units in it are
// flushed where they went, and it begins again.
constexpr int64_t kSettleAbove = 256 * 1024;
// Journals of one call (version 1, without the list byte, and 2): "VLCJ",
// version, flags (1 usage staged, 2 last callers staged, 4 sort), list
// (u8), node (u16), place, totalonfor, newusers, the record, CRC-32.
constexpr uint8_t kOneCallUsageStaged = 1;
constexpr uint8_t kOneCallLastCallersStaged = 2;
constexpr uint8_t kOneCallSort = 4;
constexpr size_t kOneCallSize = 4 + 1 + 1 + 1 + 2 + 4 + 4 + 4 + kCallerRecordSize + 4;
// The most records a unit carries: today's and yesterday's lists of a BBS
// far busier than any; and the largest journal, with the files beside them.
constexpr uint32_t kMaxRecords = 1u << 20;
constexpr int64_t kMaxJournal = 2 * int64_t{kMaxRecords} * kCallerRecordSize + (256 << 20);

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
  if (file && file->write(data, n) && (!sync || file->sync())) {
    if (!sync) file->start_writeback();
    return true;
  }
  why = reason();
  file.reset();
  remove_file(path);
  return false;
}

std::vector<FileImage> images_of(const CallStore& call) {
  std::vector<FileImage> out;
  for (const auto& [node, image] : call.usage) {
    std::string bytes(kUsageFileSize, '\0');
    encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
    out.push_back({usage_file_name(node), std::move(bytes)});
  }
  if (call.last_callers) out.push_back({kLastCallersFile, *call.last_callers});
  out.push_back({kTakenCallsFile, call.taken});
  return out;
}

// The journal's head, and whether its last unit was applied whole, read
// without reading the units.
struct JournalEnd {
  int64_t size = 0;
  std::string boot;
  int64_t head = 0;       // where the units begin
  bool applied = false;   // the last byte says so
  bool legacy = false;    // an older program's journal of one call
  bool head_ok = false;
};

std::optional<JournalEnd> read_journal_end() {
  auto file = open_file(kCallJournal, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  JournalEnd end;
  end.size = file->size();
  uint8_t head[6 + 255];
  int64_t got = file->read_at(0, head, sizeof head);
  if (got >= 4 && std::memcmp(head, kMagic, 4) == 0) {
    end.legacy = true;
    return end;
  }
  if (got < 6 || std::memcmp(head, kLogMagic, 4) != 0 || head[4] != kLogVersion ||
      got < 6 + head[5])
    return end;
  end.boot.assign(reinterpret_cast<const char*>(head + 6), head[5]);
  end.head = 6 + head[5];
  end.head_ok = true;
  // The last unit, found from the end: whole, or what a crash cut short.
  uint8_t tail[5];
  if (end.size < end.head + 4 + 5 || file->read_at(end.size - 5, tail, 5) != 5) return end;
  int64_t n = decode_u32(tail);
  if (n > end.size - end.head - 4 - 5) return end;
  std::string unit(static_cast<size_t>(n) + 4, '\0');
  if (file->read_at(end.size - 5 - n - 4, unit.data(), unit.size()) !=
          static_cast<int64_t>(unit.size()) ||
      decode_u32(reinterpret_cast<const uint8_t*>(unit.data())) != n ||
      !decode_call_journal(unit.substr(4)))
    return end;
  end.applied = tail[4] == kApplied;
  return end;
}

std::string journal_head() {
  std::string head(kLogMagic, 4);
  std::string boot = boot_id().substr(0, 255);
  head += static_cast<char>(kLogVersion);
  head += static_cast<char>(boot.size());
  return head + boot;
}

// The journal as read: its whole units, in order (only the last may be
// unapplied), and the bytes they take with the head; what follows them was
// cut short while it was written, and never committed.
struct JournalLog {
  std::vector<CallJournal> units;
  int64_t whole = 0;
  bool legacy = false;  // an older program's journal of one call
};

std::optional<JournalLog> read_journal_log() {
  auto file = open_file(kCallJournal, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  int64_t size = file->size();
  JournalLog log;
  if (size < 0 || size > kMaxJournal) return log;
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(file->read(bytes.data(), bytes.size()));
  if (bytes.compare(0, 4, std::string(kMagic, 4)) == 0) {
    if (auto j = decode_call_journal(bytes)) {
      log.units.push_back(std::move(*j));
      log.whole = static_cast<int64_t>(bytes.size());
      log.legacy = true;
    }
    return log;
  }
  if (bytes.size() < 6 || bytes.compare(0, 4, std::string(kLogMagic, 4)) != 0 ||
      static_cast<uint8_t>(bytes[4]) != kLogVersion ||
      bytes.size() < size_t{6} + static_cast<uint8_t>(bytes[5]))
    return log;
  std::string boot = bytes.substr(6, static_cast<uint8_t>(bytes[5]));
  size_t at = 6 + boot.size();
  log.whole = static_cast<int64_t>(at);
  while (bytes.size() - at >= 4) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    size_t n = decode_u32(p);
    if (n > bytes.size() - at - 4 || bytes.size() - at - 4 - n < 5) break;
    auto j = decode_call_journal(bytes.substr(at + 4, n));
    char state = bytes[at + 4 + n + 4];
    if (!j || decode_u32(p + 4 + n) != n || (state != kApplied && state != kPending)) break;
    j->applied = state == kApplied;
    j->boot = boot;
    log.units.push_back(std::move(*j));
    at += 4 + n + 5;
    log.whole = static_cast<int64_t>(at);
  }
  return log;
}

// The records at their place in their list, and nothing after them (a
// partial record left at the end goes).
bool write_records(CallList which, const ListAppend& list_append, std::string& why) {
  const char* name = call_list_file(which);
  if (!name || list_append.records.empty()) return true;
  int64_t at = list_append.at;
  int64_t end = at + static_cast<int64_t>(list_append.records.size());
  auto list = open_waiting(name, OpenMode::kCreateKeep, settings().timeout);
  if (list && list->seek(at) &&
      list->write(list_append.records.data(), list_append.records.size()) && list->truncate(end)) {
    list->start_writeback();
    return true;
  }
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

bool set_totals(const CallJournal& j, bool sync) {
  Settings& s = settings();
  s.totalonfor = j.totalonfor;
  s.newusers = j.newusers;
  return settings_persist(sync);
}

// The new files, staged beside theirs; none left behind when one fails.
bool stage_images(const CallJournal& j, std::string& failed, std::string& why) {
  for (const FileImage& image : j.images) {
    std::string staged = staged_name(final_name(image.name));
    if (!write_whole(staged, image.bytes.data(), image.bytes.size(), false, why)) {
      failed = staged;
      for (const FileImage& other : j.images) remove_file(staged_name(final_name(other.name)));
      return false;
    }
  }
  return true;
}

void remove_staged(const CallJournal& j) {
  for (const FileImage& image : j.images) remove_file(staged_name(final_name(image.name)));
  for (const std::string& name : j.staged) remove_file(staged_name(final_name(name)));
}

// Puts the staged files in place; the ones already renamed are in place.
bool rename_staged(const std::vector<std::string>& names, std::string& failed, std::string& why) {
  for (const std::string& name : names) {
    std::string target = final_name(name);
    std::string staged = staged_name(target);
    if (file_exists(staged) && !rename_file(staged, target)) {
      failed = target;
      why = reason();
      return false;
    }
  }
  return true;
}

std::vector<std::string> image_names(const CallJournal& j) {
  std::vector<std::string> names;
  for (const FileImage& image : j.images) names.push_back(image.name);
  return names;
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
  if (flags & kOneCallUsageStaged) j.staged.push_back(usage_file_name(node));
  if (flags & kOneCallLastCallersStaged) j.staged.push_back(kLastCallersFile);
  j.staged.push_back(kTakenCallsFile);
  return j;
}

// Whether the list holds the records: at their place, or anywhere once a
// sort has moved them.
bool list_holds(CallList which, const ListAppend& a) {
  const char* name = call_list_file(which);
  if (!name || a.records.empty()) return true;
  auto list = open_file(name, OpenMode::kRead, Share::kDenyNone);
  if (!list) return false;
  std::string at(a.records.size(), '\0');
  if (list->read_at(a.at, at.data(), at.size()) == static_cast<int64_t>(at.size()) &&
      at == a.records)
    return true;
  int64_t size = list->size();
  std::string all(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (list->read_at(0, all.data(), all.size()) != static_cast<int64_t>(all.size())) return false;
  for (size_t r = 0; r < a.records.size(); r += kCallerRecordSize) {
    std::string_view record(a.records.data() + r, kCallerRecordSize);
    bool found = false;
    for (size_t i = 0; !found && i + kCallerRecordSize <= all.size(); i += kCallerRecordSize)
      found = std::string_view(all.data() + i, kCallerRecordSize) == record;
    if (!found) return false;
  }
  return true;
}

bool holds_bytes(const std::string& path, const std::string& bytes) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  return file && file_holds(*file, bytes.data(), bytes.size());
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
  j.boot = boot_id();
  j.lists = call.lists;
  j.images = images_of(call);
  j.totalonfor = call.totalonfor;
  j.newusers = call.newusers;
  return j;
}

std::string encode_call_journal(const CallJournal& j) {
  size_t size = kHeadSize + j.lists[0].records.size() + j.lists[1].records.size() + 4;
  for (const FileImage& image : j.images) size += 1 + image.name.size() + 4 + image.bytes.size();
  size_t boot = std::min<size_t>(j.boot.size(), 255);
  size += boot;
  std::vector<uint8_t> b(size);
  uint8_t* p = b.data();
  for (char c : kMagic) *p++ = static_cast<uint8_t>(c);
  *p++ = kVersion;
  *p++ = static_cast<uint8_t>((j.lists[0].sort ? kSortToday : 0) |
                              (j.lists[1].sort ? kSortYesterday : 0));
  encode_u32(p, j.totalonfor);
  encode_u32(p + 4, j.newusers);
  p += 8;
  for (const ListAppend& a : j.lists) {
    encode_u32(p, a.at);
    encode_u32(p + 4, static_cast<uint32_t>(a.records.size() / kCallerRecordSize));
    p += 8;
  }
  encode_u16(p, static_cast<uint16_t>(j.images.size()));
  p += 2;
  *p++ = static_cast<uint8_t>(boot);
  std::memcpy(p, j.boot.data(), boot);
  p += boot;
  for (const ListAppend& a : j.lists) {
    std::memcpy(p, a.records.data(), a.records.size());
    p += a.records.size();
  }
  for (const FileImage& image : j.images) {
    *p++ = static_cast<uint8_t>(image.name.size());
    std::memcpy(p, image.name.data(), image.name.size());
    p += image.name.size();
    encode_u32(p, static_cast<uint32_t>(image.bytes.size()));
    p += 4;
    std::memcpy(p, image.bytes.data(), image.bytes.size());
    p += image.bytes.size();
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
  const uint8_t* end = b + size - 4;
  uint8_t flags = b[5];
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
  size_t files = decode_u16(p);
  p += 2;
  size_t boot = *p++;
  if (static_cast<size_t>(end - p) < boot) return std::nullopt;
  j.boot.assign(reinterpret_cast<const char*>(p), boot);
  p += boot;
  for (size_t i = 0; i < 2; ++i) {
    size_t n = size_t{counts[i]} * kCallerRecordSize;
    if (static_cast<size_t>(end - p) < n) return std::nullopt;
    j.lists[i].records.assign(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  for (size_t i = 0; i < files; ++i) {
    if (end - p < 1) return std::nullopt;
    size_t name_size = *p++;
    if (name_size == 0 || static_cast<size_t>(end - p) < name_size + 4) return std::nullopt;
    FileImage image;
    image.name.assign(reinterpret_cast<const char*>(p), name_size);
    p += name_size;
    size_t n = decode_u32(p);
    p += 4;
    if (static_cast<size_t>(end - p) < n) return std::nullopt;
    image.bytes.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    // Only a plain name of this folder: the journal names no other file.
    if (image.name.find('/') != std::string::npos || image.name[0] == '.') return std::nullopt;
    j.images.push_back(std::move(image));
  }
  if (p != end) return std::nullopt;
  return j;
}

namespace {

// Whatever of the units a power cut took back, or a stopped run left
// undone, is written again, in their order: records not in their list, the
// last image of each file where the file differs, the last totals. Sets the
// sort flags of a list written again. False (reported) when that failed.
bool redo_units(const JournalLog& log, const std::string& what, const std::string& who,
                bool& sort_today, bool& sort_yesterday) {
  std::string why, failed;
  bool redone = false;
  for (const CallJournal& j : log.units) {
    CallJournal missing;
    bool any = false;
    for (size_t i = 0; i < 2; ++i) {
      if (list_holds(kLists[i], j.lists[i])) continue;
      missing.lists[i] = j.lists[i];
      (i == 0 ? sort_today : sort_yesterday) = true;
      any = true;
    }
    if (any && !write_lists(missing, failed, why)) {
      run_fatal("Error writing callers file [%s]: %s; cannot finish %s.", failed.c_str(),
                why.c_str(), what.c_str());
      return false;
    }
    redone = redone || any;
    if (!rename_staged(j.staged, failed, why)) {
      run_fatal("Error putting [%s] in place: %s; cannot finish %s.", failed.c_str(),
                why.c_str(), what.c_str());
      return false;
    }
  }
  std::map<std::string, const FileImage*> last;
  for (const CallJournal& j : log.units)
    for (const FileImage& image : j.images) last[image.name] = &image;
  for (const auto& [name, image] : last) {
    std::string target = final_name(name);
    std::string staged = staged_name(target);
    if (holds_bytes(target, image->bytes)) {
      remove_file(staged);
      continue;
    }
    redone = true;
    why.clear();
    if (!write_whole(staged, image->bytes.data(), image->bytes.size(), true, why) ||
        !rename_file(staged, target)) {
      if (why.empty()) why = reason();
      run_fatal("Error putting [%s] in place: %s; cannot finish %s.", target.c_str(),
                why.c_str(), what.c_str());
      return false;
    }
  }
  const CallJournal& newest = log.units.back();
  bool totals_differ =
      settings().totalonfor != newest.totalonfor || settings().newusers != newest.newusers;
  if (redone || totals_differ) {
    log_line("?Finishing %s that was cut short.", who.c_str());
    if (!set_totals(newest, false)) {
      why = reason();
      run_fatal("Error writing config file %s: %s; cannot finish %s.", kSettingsFileName,
                why.c_str(), what.c_str());
      return false;
    }
  }
  return true;
}

// What the journal's units are, for the messages.
std::string units_text(const JournalLog& log, bool node) {
  if (log.units.size() == 1) return unit_text(log.units[0], true, node);
  size_t calls = 0;
  for (const CallJournal& j : log.units) calls += record_count(j);
  return "the " + std::to_string(calls) + " calls of " + std::to_string(log.units.size()) +
         " runs";
}

// Everything the units wrote, flushed, then the journal removed and its
// removal flushed. False (reported) when a flush failed: the journal stays,
// or may come back after a power cut, and is settled again.
bool flush_units(const JournalLog& log, const std::string& what) {
  std::vector<std::string> flushed;
  bool lists[2] = {false, false};
  for (const CallJournal& j : log.units) {
    for (size_t i = 0; i < 2; ++i) lists[i] = lists[i] || !j.lists[i].records.empty();
    for (const FileImage& image : j.images) flushed.push_back(final_name(image.name));
    for (const std::string& name : j.staged) flushed.push_back(final_name(name));
  }
  for (size_t i = 0; i < 2; ++i)
    if (lists[i]) flushed.push_back(call_list_file(kLists[i]));
  std::sort(flushed.begin(), flushed.end());
  flushed.erase(std::unique(flushed.begin(), flushed.end()), flushed.end());
  std::string failed;
  for (const std::string& path : flushed) {
    if (sync_file(path)) continue;
    failed = path;
    break;
  }
  if (failed.empty() && !sync_folder(".")) failed = ".";
  if (failed.empty() && !settings_flush()) failed = kSettingsFileName;
  if (failed.empty() && !remove_file(kCallJournal)) failed = kCallJournal;
  // Gone for good before anything moves the places it names: come back
  // after a power cut, it would write its units over a rolled-over day.
  if (failed.empty() && !sync_folder(".")) failed = ".";
  if (failed.empty()) return true;
  std::string why = reason();
  run_fatal("Error flushing [%s]: %s; cannot finish %s.", failed.c_str(), why.c_str(),
            what.c_str());
  return false;
}

// The staged files a journal cut short may have left.
void remove_stray_staged() {
  remove_file(staged_name(final_name(kLastCallersFile)));
  remove_file(staged_name(final_name(kTakenCallsFile)));
  for (int node = 1; node <= kMaxNodes; ++node)
    remove_file(staged_name(final_name(usage_file_name(node))));
}

}  // namespace

Stored store_call(const CallStore& call) {
  CallJournal j = journal_of(call);
  // A list reached through a link that may not be followed stops the unit:
  // the link and the file it names are left alone.
  std::vector<std::string> lists = {kTakenCallsFile};
  for (size_t i = 0; i < 2; ++i)
    if (!call.lists[i].records.empty()) lists.push_back(call_list_file(kLists[i]));
  for (const auto& entry : call.usage) lists.push_back(usage_file_name(entry.first));
  if (call.last_callers) lists.push_back(kLastCallersFile);
  std::string why, refused, failed;
  for (const std::string& list : lists) link_target(list, &refused);
  if (!refused.empty()) {
    run_error("Not storing %s: %s.", unit_text(j).c_str(), refused.c_str());
    return Stored::kNotStored;
  }
  // The units before it were applied in this boot (or written again and
  // settled at the run's start); a journal grown long is settled now.
  auto end = read_journal_end();
  if (end && (end->size > kSettleAbove || !end->head_ok || !end->applied ||
              end->boot != boot_id())) {
    if (!settle_stored_calls()) return Stored::kPending;
    end.reset();
  }
  std::string head = end ? std::string() : journal_head();
  int64_t at = end ? end->size : 0;
  if (!stage_images(j, failed, why)) {
    run_error("Error writing [%s]: %s; %s is not stored.", failed.c_str(), why.c_str(),
              unit_text(j).c_str());
    return Stored::kNotStored;
  }
  // The commit, appended to the journal: the one flush a unit waits for.
  std::string unit = encode_call_journal(j);
  uint8_t length[4];
  encode_u32(length, static_cast<uint32_t>(unit.size()));
  std::string entry = head;
  entry.append(reinterpret_cast<const char*>(length), 4).append(unit);
  entry.append(reinterpret_cast<const char*>(length), 4) += kPending;
  auto journal = open_file(kCallJournal, OpenMode::kCreateKeep, Share::kDenyReadWrite);
  if (!journal || !journal->truncate(at) || !journal->seek(at) ||
      !journal->write(entry.data(), entry.size()) || !journal->sync()) {
    why = reason();
    if (journal) journal->truncate(at);
    journal.reset();
    if (at == 0) remove_file(kCallJournal);
    run_error("Error writing [%s]: %s; %s is not stored.", kCallJournal, why.c_str(),
              unit_text(j).c_str());
    remove_staged(j);
    return Stored::kNotStored;
  }

  Settings& s = settings();
  uint32_t old_totalonfor = s.totalonfor;
  uint32_t old_newusers = s.newusers;
  bool done = write_lists(j, failed, why);
  if (!done) {
    run_error("Error writing callers file [%s]: %s; %s is not stored.", failed.c_str(),
              why.c_str(), unit_text(j).c_str());
  } else if (!set_totals(j, false)) {
    why = reason();
    run_error("Error writing config file %s: %s; %s is not stored.", kSettingsFileName,
              why.c_str(), unit_text(j).c_str());
    done = false;
    for (size_t i = 0; i < 2; ++i) cut_list_back(kLists[i], j.lists[i]);
  }
  if (!done) {
    // Undone: the unit leaves the journal again (were that lost, the next
    // run would store it from the journal, as it would have been).
    s.totalonfor = old_totalonfor;
    s.newusers = old_newusers;
    remove_staged(j);
    journal->truncate(at);
    journal.reset();
    if (at == 0) remove_file(kCallJournal);
    return Stored::kNotStored;
  }

  failed.clear();
  if (!rename_staged(image_names(j), failed, why)) {
    run_fatal("Error putting [%s] in place: %s; the next run finishes storing %s.",
              failed.c_str(), why.c_str(), unit_text(j).c_str());
    return Stored::kPending;
  }
  // Not flushed: lost, it only makes the next run compare the files.
  journal->seek(at + static_cast<int64_t>(entry.size()) - 1);
  journal->write(&kApplied, 1);
  return Stored::kStored;
}

bool finish_stored_call(bool& sort_today, bool& sort_yesterday) {
  // Applied whole in this boot of the system, the units are in the files
  // (in memory if not yet on the disk), whatever was done to them since:
  // the journal stays for the next unit.
  auto end = read_journal_end();
  if (!end) return true;
  if (end->head_ok && end->applied && !end->boot.empty() && end->boot == boot_id()) return true;
  auto log = read_journal_log();
  if (!log) return true;
  if (log->units.empty()) {
    // Cut short while it was written: nothing after it had begun, but
    // files may have been staged for it.
    log_line("?Removing the journal of a call that was cut short before it was stored [%s].",
             kCallJournal);
    remove_stray_staged();
    remove_file(kCallJournal);
    return true;
  }
  // What is not as the journal says (a power cut took it back, a run was
  // stopped before it was done) is written again, and it is all flushed.
  // A sort of yesterday's list that a unit asked for is done again: today's
  // list is looked at by every run, yesterday's is not.
  for (const CallJournal& j : log->units)
    if (!j.lists[1].records.empty() && j.lists[1].sort) sort_yesterday = true;
  std::string what = units_text(*log, false);
  if (!redo_units(*log, what, units_text(*log, true), sort_today, sort_yesterday)) return false;
  remove_stray_staged();
  return flush_units(*log, what);
}

bool settle_stored_calls() {
  auto log = read_journal_log();
  if (!log) return true;
  if (log->units.empty()) {
    remove_stray_staged();
    return remove_file(kCallJournal) || !file_exists(kCallJournal);
  }
  return flush_units(*log, units_text(*log, false));
}

}  // namespace velmor
