#include "store/store_state.h"

#include "platform/content_hash.h"

namespace velmor {

std::optional<int64_t> state_value(Database& db, const char* key) {
  Query q(db, "SELECT value FROM state WHERE key=?1");
  q.bind(1, key);
  if (!q.next()) return std::nullopt;
  return q.integer(0);
}

void set_state(Database& db, const char* key, int64_t value) {
  Query q(db,
          "INSERT INTO state(key, value) VALUES (?1, ?2) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  q.bind(1, key).bind(2, value);
  q.run();
}

std::map<std::string, LogPlace> log_places(Database& db) {
  std::map<std::string, LogPlace> out;
  Query q(db, "SELECT name, position, first_crc FROM caller_logs");
  while (q.next())
    out[q.text(0)] = {static_cast<uint64_t>(q.integer(1)), static_cast<uint32_t>(q.integer(2))};
  return out;
}

void set_log_place(Database& db, const std::string& name, const LogPlace& place) {
  Query q(db,
          "INSERT INTO caller_logs(name, position, first_crc) VALUES (?1, ?2, ?3) "
          "ON CONFLICT(name) DO UPDATE SET position = excluded.position, "
          "first_crc = excluded.first_crc");
  q.bind(1, name).bind(2, static_cast<int64_t>(place.position)).bind(3, place.first_crc);
  q.run();
}

FileMark mark_of_bytes(std::string_view bytes) {
  return {static_cast<int64_t>(bytes.size()),
          content_hash(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())};
}

namespace {

// A mark from the row's columns `from` on: size, hash, day, generation.
FileMark mark_at(const Query& q, int from) {
  return FileMark{q.integer(from), static_cast<uint64_t>(q.integer(from + 1)),
                  static_cast<int32_t>(q.integer(from + 2)), q.integer(from + 3)};
}

constexpr char kMarkColumns[] = "size, hash, coalesce(day, 0), coalesce(generation, -1)";

}  // namespace

std::optional<FileMark> file_mark(Database& db, const std::string& name) {
  static const std::string sql = std::string("SELECT ") + kMarkColumns + " FROM files WHERE name=?1";
  Query q(db, sql.c_str());
  q.bind(1, name);
  if (!q.next()) return std::nullopt;
  return mark_at(q, 0);
}

std::map<std::string, FileMark> file_marks(Database& db) {
  static const std::string sql = std::string("SELECT name, ") + kMarkColumns + " FROM files";
  std::map<std::string, FileMark> out;
  Query q(db, sql.c_str());
  while (q.next()) out[q.text(0)] = mark_at(q, 1);
  return out;
}

void set_file_mark(Database& db, const std::string& name, const FileMark& mark) {
  Query q(db,
          "INSERT INTO files(name, size, hash, day, generation) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(name) DO UPDATE SET size = excluded.size, hash = excluded.hash, "
          "day = excluded.day, generation = excluded.generation");
  // SQLite keeps 64-bit integers signed: the hash's bits as they are.
  q.bind(1, name).bind(2, mark.size).bind(3, static_cast<int64_t>(mark.hash));
  q.bind(4, mark.day).bind(5, mark.generation);
  q.run();
}

}  // namespace velmor
