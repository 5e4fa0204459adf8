// What a store holds, as text the tests compare: every table's rows in a
// fixed order, so that two folders with the same calls, minutes and totals
// give the same text whatever the database file's own bytes.
#ifndef VELMOR_TESTS_STORE_FIXTURE_H_
#define VELMOR_TESTS_STORE_FIXTURE_H_

#include <sqlite3.h>

#include <string>

namespace velmor::test {

// The rows of the store at `path`, table by table (a kept call without the
// moment it was kept, which differs with the run that kept it); "<no
// store>" when there is none, "<error: ...>" when it cannot be read.
inline std::string store_dump(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "<no store>";
  }
  static const char* const kQueries[] = {
      "SELECT 'kept', node, name, calls, logon_date, logon_time, hex(record), baud, local, "
      "taken FROM kept ORDER BY node, name, calls, logon_date, logon_time",
      "SELECT 'call', id, node, name, alias, calls, logon_date, logon_time, day, hex(record), "
      "onfor, kbdown, kbup, last_seq, source FROM calls ORDER BY id",
      "SELECT 'usage', node, day, hour, minutes FROM usage ORDER BY node, day, hour",
      "SELECT 'node', node, since FROM nodes ORDER BY node",
      "SELECT 'log', name, position, first_crc FROM caller_logs ORDER BY name",
      "SELECT 'state', key, value FROM state ORDER BY key",
      "SELECT 'file', name, size, hash FROM files ORDER BY name",
  };
  std::string out;
  for (const char* sql : kQueries) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      out += std::string("<error: ") + sqlite3_errmsg(db) + ">\n";
      continue;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
        out += '|';
      }
      out += '\n';
    }
    if (rc != SQLITE_DONE) out += std::string("<error: ") + sqlite3_errmsg(db) + ">\n";
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_STORE_FIXTURE_H_
