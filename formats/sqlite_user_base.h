// The SQLite user base of the Maximus fork for Linux ("user.db", table
// `users`, one row per user, `id` ascending is file order), read as classic
// user records. The base is opened read-only and never changed.
#ifndef VELMOR_FORMATS_SQLITE_USER_BASE_H_
#define VELMOR_FORMATS_SQLITE_USER_BASE_H_

#include <cstdint>
#include <string>

#include "formats/max_user.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmor {

// A path ending in ".db", or a file that starts with the SQLite header.
bool is_sqlite_user_base(const std::string& path);

// The 2.x privilege level of a 3.x privilege, by the default classes.
int16_t priv_from_max3(int64_t priv);

class SqliteUserBase {
 public:
  SqliteUserBase() = default;
  ~SqliteUserBase();
  SqliteUserBase(const SqliteUserBase&) = delete;
  SqliteUserBase& operator=(const SqliteUserBase&) = delete;

  // Opens the base read-only and prepares the scan; while the BBS holds a
  // write lock, waits up to `wait_ms`. False with error() set when the file
  // is no user base or cannot be read.
  bool open(const std::string& path, int wait_ms);
  // The next user; false at the end, or on an error (error() then says why).
  bool next(MaxUser& out);
  const std::string& error() const { return error_; }

 private:
  void fail(const char* what);
  sqlite3* db_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
  std::string error_;
};

}  // namespace velmor

#endif  // VELMOR_FORMATS_SQLITE_USER_BASE_H_
