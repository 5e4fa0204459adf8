// What two BBS folders that took in the same calls must agree on, as text
// the tests compare: the lists, the usage files, the totals of the settings
// file and the store's rows, in forms that leave out what differs with the
// order in which runs at once took the calls in.
#ifndef VELMOR_TESTS_FOLDER_STATE_FIXTURE_H_
#define VELMOR_TESTS_FOLDER_STATE_FIXTURE_H_

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "store/store.h"
#include "tests/caller_fixture.h"
#include "tests/store_fixture.h"
#include "tests/test_util.h"

namespace velmor::test {

using FolderState = std::map<std::string, std::string>;

// A number from a query of the folder's store (`name` bound to ?1), read
// only: a test that looks in never folds a killed run's log into the store
// for it. -1 when the store cannot say.
inline int64_t store_number(const std::string& dir, const std::string& sql,
                            const std::string& name = "") {
  sqlite3* db = nullptr;
  int64_t out = -1;
  if (sqlite3_open_v2((dir + "/" + kStoreFile).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      if (!name.empty()) sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

inline std::vector<std::string> split_row(const std::string& row) {
  std::vector<std::string> out;
  std::string field;
  for (std::istringstream in(row); std::getline(in, field, '|');) out.push_back(field);
  return out;
}

// The store's rows (store_dump) but its note of the files written, the
// order the calls were taken in (their ids, their places among the last
// callers) and the kept calls themselves (a run whose keep failed took its
// call in without one), of which only how many still wait. `by_key`: a
// call by who called when and its minutes only, as a caller log alone
// gives less than a last-user file.
inline std::string comparable_store_rows(const std::string& dir, bool by_key) {
  std::vector<std::string> rows;
  int waiting = 0;
  std::istringstream dump(store_dump(dir + "/" + kStoreFile));
  for (std::string line; std::getline(dump, line);) {
    std::vector<std::string> f = split_row(line);
    if (f.empty() || f[0] == "file") continue;
    if (f[0] == "kept") {
      waiting += f.back() != "1";
    } else if (f[0] == "call" && f.size() == 15) {
      static const std::vector<size_t> kKey{2, 3, 5, 6, 7, 8, 10};
      static const std::vector<size_t> kAll{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14};
      std::string row = "call";
      for (size_t i : by_key ? kKey : kAll) row += "|" + f[i];
      if (!by_key) row += f[13] == "NULL" ? "|not last" : "|last";
      rows.push_back(row);
    } else {
      rows.push_back(line);
    }
  }
  std::sort(rows.begin(), rows.end());
  std::string out = "kept waiting|" + std::to_string(waiting) + "\n";
  for (const auto& row : rows) out += row + "\n";
  return out;
}

// A list's records in order, or (`unordered`) sorted; `by_key`, its names
// sorted, a line each.
inline std::string comparable_list(const std::string& path, bool unordered, bool by_key) {
  if (!exists(path)) return "<none>";
  std::string bytes = read_file(path);
  std::vector<std::string> records;
  for (size_t at = 0; at + kCallerRecordSize <= bytes.size(); at += kCallerRecordSize)
    records.push_back(by_key ? decode_user(bytes.substr(at, kCallerRecordSize)).name
                             : bytes.substr(at, kCallerRecordSize));
  if (unordered || by_key) std::sort(records.begin(), records.end());
  std::string out;
  for (const auto& r : records) out += r + (by_key ? "\n" : "");
  return out + (bytes.size() % kCallerRecordSize ? "<part of a record>" : "");
}

// The folder's lists (the last callers in any order: the order their runs
// took them in), the usage files of nodes 1 to `nodes`, the totals and the
// store's rows.
inline FolderState folder_state(const std::string& dir, int nodes, bool by_key) {
  FolderState s;
  s[kTodayFile] = comparable_list(dir + "/" + kTodayFile, false, by_key);
  s[kYesterdayFile] = comparable_list(dir + "/" + kYesterdayFile, false, by_key);
  s[kLastCallersFile] = comparable_list(dir + "/" + kLastCallersFile, true, by_key);
  for (int node = 1; node <= nodes; ++node) {
    std::string name = usage_file_name(node);
    s[name] = exists(dir + "/" + name) ? read_file(dir + "/" + name) : "<none>";
  }
  std::string cfg = read_file(dir + "/velmor.cfg");
  s["totals"] = cfg.size() < kSettingsFileSize
                    ? "<short settings file>"
                    : "totalonfor " + std::to_string(main_u32(cfg, main_offset::totalonfor)) +
                          "\nnewusers " + std::to_string(main_u32(cfg, main_offset::newusers));
  s["<store>"] = comparable_store_rows(dir, by_key);
  return s;
}

// Names what differs, for a failure message: the files, and the store's and
// the totals' lines one has and the other lacks.
inline std::string state_differences(const FolderState& got, const FolderState& want) {
  std::string out;
  for (const auto& [name, text] : want) {
    auto found = got.find(name);
    const std::string other = found == got.end() ? "<missing>" : found->second;
    if (other == text) continue;
    if (name != "<store>" && name != "totals") {
      out += "\n  differs " + name + " (" + std::to_string(other.size()) + " bytes, not " +
             std::to_string(text.size()) + ")";
      continue;
    }
    std::set<std::string> a, b;
    std::string line;
    for (std::istringstream in(other); std::getline(in, line);) a.insert(line);
    for (std::istringstream in(text); std::getline(in, line);) b.insert(line);
    for (const auto& row : a)
      if (!b.count(row)) out += "\n  has " + row.substr(0, 100);
    for (const auto& row : b)
      if (!a.count(row)) out += "\n  lacks " + row.substr(0, 100);
  }
  return out;
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_FOLDER_STATE_FIXTURE_H_
