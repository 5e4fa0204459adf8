// The store's small facts by name: the running totals, how far each caller
// log is taken in, the files last written from the store, and the store's
// own marks.
#ifndef VELMOR_STORE_STORE_STATE_H_
#define VELMOR_STORE_STORE_STATE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

namespace velmor {

// Names of the state's values.
inline constexpr char kTotalOnFor[] = "totalonfor";
inline constexpr char kNewUsers[] = "newusers";
// Set once the working folder of an earlier version has been taken over
// (or found to hold nothing to take over).
inline constexpr char kTakenOver[] = "taken_over";
// The first day whose calls may still have records no list needs.
inline constexpr char kRecordsFrom[] = "records_from";
// The day an earlier version's folder without its record of the calls
// taken in was taken over: a node's last-user file older than its lists
// then names a call taken in long ago.
inline constexpr char kTakenOverBlind[] = "taken_over_without_ids";

std::optional<int64_t> state_value(Database& db, const char* key);
void set_state(Database& db, const char* key, int64_t value);

// How far a caller log is taken in.
struct LogPlace {
  uint64_t position = 0;   // bytes: whole records only
  uint32_t first_crc = 0;  // of its first record, once it has one
  bool operator==(const LogPlace&) const = default;
};

std::map<std::string, LogPlace> log_places(Database& db);
void set_log_place(Database& db, const std::string& name, const LogPlace& place);

// A file as last written from the store: its size and the hash of its bytes
// (platform/content_hash.h), and what it was written for (the day, and what
// changes with what the store holds for it).
struct FileMark {
  int64_t size = 0;
  uint64_t hash = 0;
  int32_t day = 0;
  int64_t generation = -1;
  bool operator==(const FileMark&) const = default;
  bool same_bytes(const FileMark& other) const { return size == other.size && hash == other.hash; }
};

// The mark of the bytes of a file (its size and hash), written for nothing.
FileMark mark_of_bytes(std::string_view bytes);

std::optional<FileMark> file_mark(Database& db, const std::string& name);
// Every file's mark, by name: one query for all the files a run compares.
std::map<std::string, FileMark> file_marks(Database& db);
void set_file_mark(Database& db, const std::string& name, const FileMark& mark);

}  // namespace velmor

#endif  // VELMOR_STORE_STORE_STATE_H_
