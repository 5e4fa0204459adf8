#include "intake/store_files.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/whole_file.h"
#include "store/call_rows.h"
#include "store/store.h"
#include "store/store_state.h"
#include "store/usage_rows.h"

namespace velmor {
namespace {

FileMark mark_of(const std::string& bytes) {
  return {static_cast<int64_t>(bytes.size()),
          crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())};
}

std::string joined(const std::vector<std::string>& records) {
  std::string out;
  out.reserve(records.size() * kCallerRecordSize);
  for (const std::string& record : records) out += record;
  return out;
}

struct Wanted {
  std::string name;
  std::string bytes;
  bool only_when_there = false;  // an empty list is made only where one was
};

std::vector<Wanted> wanted_files(Database& db, int32_t today) {
  std::vector<Wanted> out;
  out.push_back({kTodayFile, joined(day_records(db, today)), false});
  out.push_back({kYesterdayFile, joined(day_records(db, today - 1)), false});
  int n = settings().lastcallers;
  if (n >= 1) out.push_back({kLastCallersFile, joined(last_callers_records(db, n)), false});
  for (Wanted& list : out) list.only_when_there = list.bytes.empty();
  for (const auto& [node, since] : usage_nodes(db)) {
    std::string bytes(kUsageFileSize, '\0');
    encode_usage_image(usage_image(db, node, since, today),
                       reinterpret_cast<uint8_t*>(bytes.data()));
    out.push_back({usage_file_name(node), std::move(bytes), false});
  }
  return out;
}

// Writes the file; false (reported) when it cannot be.
bool write_one(const Wanted& file) {
  std::string refused;
  if (!link_target(file.name, &refused) && !refused.empty()) {
    run_error("Not writing [%s] from the store: %s.", file.name.c_str(), refused.c_str());
    return false;
  }
  if (replace_file(file.name, file.bytes.data(), file.bytes.size(), Durability::kRenameOnly))
    return true;
  run_error("Error writing [%s] from the store: %s; the next run writes it again.",
            file.name.c_str(), describe_error(errno).c_str());
  return false;
}

}  // namespace

bool write_store_files(Database& db, int32_t today) {
  Settings& s = settings();
  s.totalonfor = static_cast<uint32_t>(state_value(db, kTotalOnFor).value_or(s.totalonfor));
  s.newusers = static_cast<uint32_t>(state_value(db, kNewUsers).value_or(s.newusers));
  std::vector<Wanted> files = wanted_files(db, today);
  std::map<std::string, FileMark> written;
  bool all = true;
  for (const Wanted& file : files) {
    std::optional<std::string> disk = read_whole_file(file.name);
    bool unreadable = !disk && errno != ENOENT;
    if (unreadable)
      log_line("?Cannot read [%s]: %s; written again from the store.", file.name.c_str(),
               describe_error(errno).c_str());
    std::optional<FileMark> last = file_mark(db, file.name);
    FileMark want = mark_of(file.bytes);
    if (disk && *disk == file.bytes) {
      if (last != want) written[file.name] = want;
      continue;
    }
    if (!disk && file.only_when_there && !last) continue;
    if (last && !unreadable && !(disk && mark_of(*disk) == *last))
      log_line("?[%s] does not hold what the store last wrote (emptied by a power cut, damaged "
               "or removed): written again from the store.",
               file.name.c_str());
    if (!write_one(file)) {
      all = false;
      continue;
    }
    written[file.name] = want;
  }
  if (written.empty() || !db.begin()) return all && db.ok();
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
