#include "store/database.h"

#include <sqlite3.h>

#include <limits>
#include <string>

namespace velmor {

Database::~Database() { close(); }

bool Database::open(const std::string& path, int busy_ms) {
  close();
  path_ = path;
  busy_ms_ = busy_ms;
  clear_error();
  // SQLite counts every allocation under a lock unless told not to; nothing
  // here reads the counts. Only before SQLite's first use: later it is
  // refused, and changes nothing.
  static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  static_cast<void>(uncounted);
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                               SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) {
    fail("");
    close();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms);
  return true;
}

bool Database::keep_log_on_close(int checkpoint_pages, int64_t kept_bytes) {
  if (!ok() || !db_) return false;
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK ||
      sqlite3_wal_autocheckpoint(db_, checkpoint_pages) != SQLITE_OK) {
    fail("");
    return false;
  }
  return exec(("PRAGMA journal_size_limit=" + std::to_string(kept_bytes)).c_str());
}

void Database::close() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  in_transaction_ = false;
}

void Database::fail(std::string_view what) {
  if (!error_.empty()) return;
  int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
  int primary = code & 0xFF;
  damaged_ = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  busy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
  if (!what.empty()) error_ += " (" + std::string(what) + ")";
}

void Database::fail_with(const std::string& message) {
  if (error_.empty()) error_ = message;
}

void Database::fail_damage(const std::string& message) {
  if (!error_.empty()) return;
  error_ = message;
  damaged_ = true;
}

void Database::clear_error() {
  error_.clear();
  damaged_ = false;
  busy_ = false;
}

bool Database::exec(const char* sql) {
  if (!ok() || !db_) return false;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  fail("");
  return false;
}

bool Database::begin() {
  if (!exec("BEGIN IMMEDIATE")) return false;
  in_transaction_ = true;
  return true;
}

bool Database::commit() {
  if (!in_transaction_) return ok();
  if (!ok()) {
    rollback();
    return false;
  }
  in_transaction_ = false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  fail("committing");
  // A commit that failed may leave the transaction open (a busy database):
  // nothing of it stays.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

void Database::rollback() {
  if (db_ && !sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

int64_t Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

sqlite3_stmt* Database::statement(const char* sql) {
  if (!ok() || !db_) return nullptr;
  auto found = statements_.find(std::string_view(sql));
  if (found != statements_.end()) return found->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    fail("");
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

Query::Query(Database& db, const char* sql) : db_(db), stmt_(db.statement(sql)) {}

Query::~Query() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Query& Query::bind(int index, int64_t value) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("binding");
  return *this;
}

Query& Query::bind(int index, std::string_view text) {
  if (stmt_ && text.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    db_.fail("binding");
  return *this;
}

Query& Query::bind_blob(int index, const void* data, size_t n) {
  if (stmt_ && n <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
      sqlite3_bind_blob(stmt_, index, data, static_cast<int>(n), SQLITE_TRANSIENT) != SQLITE_OK)
    db_.fail("binding");
  return *this;
}

Query& Query::bind_null(int index) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.fail("binding");
  return *this;
}

bool Query::next() {
  if (!stmt_ || done_ || !db_.ok()) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc != SQLITE_DONE) db_.fail("");
  return false;
}

bool Query::run() {
  next();
  return db_.ok();
}

int64_t Query::integer(int column) const {
  return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

std::string Query::text(int column) const {
  if (!stmt_) return {};
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string Query::blob(int column) const {
  if (!stmt_) return {};
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

bool Query::is_null(int column) const {
  return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace velmor
