// A connection to a SQLite database and the queries run on it: the thin
// layer the store is built on. The first call that fails keeps SQLite's
// message, and every call after it does nothing (queries give no rows),
// so that a transaction of many steps is written without a test after each
// and checked once, at its commit, where a failure rolls it all back.
#ifndef VELMOR_STORE_DATABASE_H_
#define VELMOR_STORE_DATABASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmor {

class Query;

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (making it when missing) the database at `path`, which must be no
  // symbolic link; a busy database
  // (another process's transaction) is waited for up to `busy_ms`. False,
  // with error() set, when it cannot be opened.
  bool open(const std::string& path, int busy_ms);
  int busy_ms() const { return busy_ms_; }
  void close();
  bool is_open() const { return db_ != nullptr; }

  // Leaves the write-ahead log beside the file when the connection closes:
  // no folding of it into the file (two flushes) and no removal, so that a
  // run flushes only what must be on the disk. SQLite folds the log in by
  // itself at the commit that brings it to `checkpoint_pages` pages, and
  // cuts the file left after that back to `kept_bytes`.
  bool keep_log_on_close(int checkpoint_pages, int64_t kept_bytes);
  const std::string& path() const { return path_; }

  // Runs statements that give no rows.
  bool exec(const char* sql);
  // BEGIN IMMEDIATE: the write lock is taken at once (waiting while another
  // process holds it), so that nothing read in the transaction can change.
  bool begin();
  // Commits; when anything in the transaction failed, rolls it back instead
  // and gives false (error() says what failed first).
  bool commit();
  void rollback();

  bool ok() const { return error_.empty(); }
  // SQLite's message for the first failure, with what was being done.
  const std::string& error() const { return error_; }
  // Whether that failure says the file is damaged or no database at all.
  bool damaged() const { return damaged_; }
  // Whether it says another connection held a lock the call needed.
  bool busy() const { return busy_; }
  // Forgets a failure (after the transaction it spoiled is rolled back).
  void clear_error();
  // Records a failure of the connection's last call; `what` says what was
  // being done.
  void fail(std::string_view what);
  // Records a failure found by the caller (a store of a newer program), or
  // damage that SQLite's own check found.
  void fail_with(const std::string& message);
  void fail_damage(const std::string& message);

  int64_t changes() const;

 private:
  friend class Query;
  sqlite3_stmt* statement(const char* sql);

  sqlite3* db_ = nullptr;
  std::string path_;
  int busy_ms_ = 0;
  std::string error_;
  bool damaged_ = false;
  bool busy_ = false;
  bool in_transaction_ = false;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// One run of a prepared statement (kept by the connection for the next run
// of the same text): parameters bound by number from 1, rows stepped
// through with next(), columns read by number from 0.
class Query {
 public:
  Query(Database& db, const char* sql);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int index, int64_t value);
  Query& bind(int index, std::string_view text);
  Query& bind_blob(int index, const void* data, size_t n);
  Query& bind_null(int index);

  // Steps to the next row; false at the end or on a failure (recorded).
  bool next();
  // Runs a statement that gives no rows; false on a failure.
  bool run();

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool is_null(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_;
  bool done_ = false;
};

}  // namespace velmor

#endif  // VELMOR_STORE_DATABASE_H_
