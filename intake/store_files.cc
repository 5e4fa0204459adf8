#include "intake/store_files.h"

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/whole_file.h"
#include "store/call_rows.h"
#include "store/store.h"
#include "store/store_state.h"
#include "store/usage_rows.h"

namespace velmor {
namespace {

std::string joined(const std::vector<std::string>& records) {
  std::string out;
  out.reserve(records.size() * kCallerRecordSize);
  for (const std::string& record : records) out += record;
  return out;
}

// A file to write, how to make its bytes, and what it is made for (a day,
// and what changes with what the store holds for it), so that a file made
// for the same is not made again.
struct Wanted {
  std::string name;
  std::function<std::string()> make;
  bool list = false;  // an empty list is made only where one was
  int32_t day = 0;
  int64_t generation = -1;
  bool empty = false;  // a list that what it is made for says is empty
  // A day's list from the file as last written for its newest call, and
  // the calls since; none where the file cannot tell the list.
  std::function<std::optional<std::string>(const std::string&, int64_t)> extend{};
};

using FileMarks = std::map<std::string, FileMark>;

std::optional<FileMark> mark_in(const FileMarks& marks, const std::string& name) {
  auto found = marks.find(name);
  if (found == marks.end()) return std::nullopt;
  return found->second;
}

// A day's list's generation; from the one it was last written for when
// that was for the same day (only the calls since are looked at).
int64_t list_generation(Database& db, const FileMarks& marks, const char* name, int32_t day,
                        int32_t today) {
  std::optional<FileMark> last = mark_in(marks, name);
  if (last && last->day == today && last->generation > 0)
    return day_generation_since(db, day, last->generation);
  return day_generation(db, day);
}

// A day's list as last written, for its newest call `known`, with the
// calls taken in since put in their places: the bytes of the list made
// anew, without reading the day's calls. None where records of the day may
// have been forgotten since, or where the bytes are no list.
std::optional<std::string> extended_list(Database& db, int32_t day, const std::string& known_bytes,
                                         int64_t known) {
  constexpr size_t kSize = kCallerRecordSize;
  if (day < state_value(db, kRecordsFrom).value_or(0) || known_bytes.size() % kSize != 0)
    return std::nullopt;
  const auto count = static_cast<int64_t>(known_bytes.size() / kSize);
  std::string out;
  int64_t copied = 0;
  for (const LaterRecord& later : day_records_since(db, day, known)) {
    int64_t at = count - later.before;
    if (at < copied || later.record.size() != kSize) return std::nullopt;
    if (out.empty()) out.reserve(known_bytes.size() + 4 * kSize);
    out.append(known_bytes, static_cast<size_t>(copied) * kSize,
               static_cast<size_t>(at - copied) * kSize);
    out += later.record;
    copied = at;
  }
  out.append(known_bytes, static_cast<size_t>(copied) * kSize);
  return out;
}

std::vector<Wanted> wanted_files(Database& db, const FileMarks& marks, int32_t today) {
  std::vector<Wanted> out;
  for (int32_t day : {today, today - 1}) {
    const char* name = day == today ? kTodayFile : kYesterdayFile;
    auto make = [&db, day] { return joined(day_records(db, day)); };
    auto extend = [&db, day](const std::string& known_bytes, int64_t known) {
      return extended_list(db, day, known_bytes, known);
    };
    int64_t generation = list_generation(db, marks, name, day, today);
    out.push_back({name, make, true, today, generation, generation == 0, extend});
  }
  int n = settings().lastcallers;
  if (n >= 1) {
    // The newest place in the list and the list's length say what it holds.
    auto make = [&db, n] { return joined(last_callers_records(db, n)); };
    int64_t next = next_last_seq(db);
    out.push_back({kLastCallersFile, make, true, n, next, next == 1});
  }
  for (const UsageNode& node : usage_node_list(db)) {
    auto make = [&db, node, today] {
      std::string bytes(kUsageFileSize, '\0');
      encode_usage_image(usage_image(db, node.node, node.since, today),
                         reinterpret_cast<uint8_t*>(bytes.data()));
      return bytes;
    };
    out.push_back({usage_file_name(node.node), make, false, today, node.generation});
  }
  return out;
}

// Writes the file; false (reported) when it cannot be.
bool write_one(const std::string& name, const std::string& bytes) {
  std::string refused;
  if (!link_target(name, &refused) && !refused.empty()) {
    run_error("Not writing [%s] from the store: %s.", name.c_str(), refused.c_str());
    return false;
  }
  // Through a spare swapped into place, as the reports are: ext4 starts
  // writing out a file renamed over another, and the lists change with
  // every call.
  if (replace_file(name, bytes.data(), bytes.size(), Durability::kSpare)) return true;
  run_error("Error writing [%s] from the store: %s; the next run writes it again.", name.c_str(),
            describe_error(errno).c_str());
  return false;
}

// Brings one file in line with the store; notes in `written` what the
// store should know of it now. False when it could not be written
// (reported).
bool bring_in_line(Database& db, const Wanted& file, const FileMarks& marks,
                   FileMarks& written) {
  std::optional<std::string> disk = read_whole_file(file.name);
  bool unreadable = !disk && errno != ENOENT;
  if (unreadable)
    log_line("?Cannot read [%s]: %s; written again from the store.", file.name.c_str(),
             describe_error(errno).c_str());
  std::optional<FileMark> last = mark_in(marks, file.name);
  // Hashed only when its size is the one last written.
  bool as_last = disk && last && static_cast<int64_t>(disk->size()) == last->size &&
                 mark_of_bytes(*disk).same_bytes(*last);
  // Written from what the store holds now, and whole.
  if (as_last && last->day == file.day && last->generation == file.generation) return true;
  // No list where none was, and none to make.
  if (!disk && file.list && file.empty && !last) return true;
  // A list as last written, for the same day, needs only the calls since.
  std::optional<std::string> extended;
  if (as_last && file.extend && last->day == file.day && last->generation > 0)
    extended = file.extend(*disk, last->generation);
  std::string bytes = extended ? std::move(*extended) : file.make();
  if (!db.ok()) return true;  // the caller says so
  FileMark want = mark_of_bytes(bytes);
  want.day = file.day;
  want.generation = file.generation;
  if (disk && *disk == bytes) {
    if (last != want) written[file.name] = want;
    return true;
  }
  if (!disk && file.list && bytes.empty() && !last) return true;
  if (last && !unreadable && !as_last)
    log_line("?[%s] does not hold what the store last wrote (emptied by a power cut, damaged "
             "or removed): written again from the store.",
             file.name.c_str());
  if (!write_one(file.name, bytes)) return false;
  written[file.name] = want;
  return true;
}

}  // namespace

bool write_store_files(Database& db, int32_t today) {
  Settings& s = settings();
  s.totalonfor = static_cast<uint32_t>(state_value(db, kTotalOnFor).value_or(s.totalonfor));
  s.newusers = static_cast<uint32_t>(state_value(db, kNewUsers).value_or(s.newusers));
  const FileMarks marks = file_marks(db);
  FileMarks written;
  bool all = true;
  for (const Wanted& file : wanted_files(db, marks, today)) {
    if (!db.ok()) break;
    all = bring_in_line(db, file, marks, written) && all;
  }
  if (!db.ok()) {
    // What is written is whole; the rest waits for the next run.
    run_error("Error in the store %s while writing the files from it.", store_failure().c_str());
    db.clear_error();
    return false;
  }
  if (written.empty()) return all;
  db.begin();
  for (const auto& [name, mark] : written) set_file_mark(db, name, mark);
  if (!db.commit()) {
    // The files are written; only the note of them is lost, and the next run
    // compares them with the store again.
    run_error("Error in the store %s while noting the files written.", store_failure().c_str());
    db.clear_error();
  }
  return all;
}

}  // namespace velmor
