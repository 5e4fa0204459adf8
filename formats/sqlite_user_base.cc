/*
 * Reads the rows of an SQLite user table as classic 240-byte Maximus records. open() connects
 * read-only and prepares one query, and each next() steps it, lays the row out in a zeroed record
 * and decodes that into the caller's MaxUser. Failures leave a text in error_, which is how a
 * caller tells an error from the end of the scan.
 */
#include "formats/sqlite_user_base.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "platform/coding.h"
#include "platform/file.h"

namespace velmor {
namespace {

constexpr char kHeader[] = "SQLite format 3";

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// The text is fetched before its length, because fetching may convert the value and the length
// must be that of the converted text. An SQL NULL becomes an empty field.
void put_text(uint8_t* field, size_t width, sqlite3_stmt* row, int column) {
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  size_t n = static_cast<size_t>(sqlite3_column_bytes(row, column));
  encode_text(field, width, text ? std::string_view(text, n) : std::string_view());
}

}  // namespace

// The name alone decides for ".db", even if no such file exists. Other files must hold at least 16
// bytes that match the header with its NUL.
bool is_sqlite_user_base(const std::string& path) {
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".db") == 0) return true;
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  char head[sizeof kHeader] = {};
  return file && file->read(head, sizeof head) == sizeof head &&
         std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

int16_t priv_from_max3(int64_t priv) {
  // Must come before the table, whose first row would turn 65535 into 10.
  if (priv == 65535) return 11;
  static const struct {
    int64_t at_least;
    int16_t level;
  } kClasses[] = {{100, 10}, {90, 8}, {80, 7}, {70, 6}, {60, 5}, {50, 4},
                  {40, 3},   {30, 2}, {20, 1}, {10, 0}};
  // The rows run from high to low and the first match wins: 99 misses 100, meets 90 and gives 8.
  for (const auto& c : kClasses)
    if (priv >= c.at_least) return c.level;
  return -2;
}

SqliteUserBase::~SqliteUserBase() {
  // The statement goes first, since sqlite3_close refuses a connection that still has one. Both
  // calls accept null, so an unopened base is fine.
  sqlite3_finalize(rows_);
  sqlite3_close(db_);
}

void SqliteUserBase::fail(const char* what) {
  error_ = what;
  if (db_) {
    error_ += ": ";
    error_ += sqlite3_errmsg(db_);
  }
}

bool SqliteUserBase::open(const std::string& path, int wait_ms) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    fail("cannot open");
    return false;
  }
  // Set before the prepare, which already reads the schema and can meet the lock.
  sqlite3_busy_timeout(db_, wait_ms);
  sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  // next() reads these columns by position, 0 to 12, so a change of order must be made there too.
  const char* query =
      "SELECT name, city, alias, times, priv, xkeys, bits, up, down, downtoday, time, "
      "ludate_date, ludate_time FROM users ORDER BY id";
  int rc = sqlite3_prepare_v2(db_, query, -1, &rows_, nullptr);
  if (rc != SQLITE_OK) {
    // A missing table or column; anything else (a lock held too long, a
    // damaged file) is a failure to read.
    fail(rc == SQLITE_ERROR ? "not a user base" : "cannot read");
    return false;
  }
  return true;
}

bool SqliteUserBase::next(MaxUser& out) {
  if (!rows_) return false;
  int rc = sqlite3_step(rows_);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) {
    fail("cannot read");
    return false;
  }
  namespace off = user_offset;
  auto num = [&](int column) { return sqlite3_column_int64(rows_, column); };
  uint8_t b[kMaxUserSize] = {};
  put_text(b + off::name, kNameWidth, rows_, 0);
  put_text(b + off::city, kCityWidth, rows_, 1);
  put_text(b + off::alias, kAliasWidth, rows_, 2);
  // Counts are clamped so that a large one stays large; keys, flags and the date and time words
  // are bit patterns and keep their low bits.
  encode_u16(b + off::calls, static_cast<uint16_t>(clamp(num(3), 0, 65535)));
  encode_i16(b + off::priv, priv_from_max3(num(4)));
  encode_u32(b + off::keys, static_cast<uint32_t>(num(5)));
  b[off::userflags] = static_cast<uint8_t>(num(6));
  encode_u32(b + off::tupkb, static_cast<uint32_t>(clamp(num(7), 0, UINT32_MAX)));
  encode_u32(b + off::tdnkb, static_cast<uint32_t>(clamp(num(8), 0, UINT32_MAX)));
  encode_u32(b + off::dnkb, static_cast<uint32_t>(clamp(num(9), 0, UINT32_MAX)));
  encode_u16(b + off::onfor, static_cast<uint16_t>(clamp(num(10), 0, 65535)));
  encode_u16(b + off::date, static_cast<uint16_t>(num(11)));
  encode_u16(b + off::time, static_cast<uint16_t>(num(12)));
  decode_max_user(b, out);
  return true;
}

}  // namespace velmor
