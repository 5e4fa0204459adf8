#include "store/store.h"

#include <optional>
#include <string>

#include "platform/file.h"
#include "store/schema.h"

namespace velmor {
namespace {

// The log is folded into the file once it holds this many pages: a run of
// a call adds a dozen, and each run reads the log through when it opens the
// store, so a short log costs less than the two flushes of folding it in.
constexpr int kCheckpointPages = 128;
// The log's file left after folding in a long one (a caller log's first
// 90 days).
constexpr int64_t kKeptLogBytes = 1 << 20;

Database& store_connection() {
  static Database db;
  return db;
}

}  // namespace

Database& the_store() { return store_connection(); }

Database* open_store() {
  Database& db = store_connection();
  if (db.is_open() && db.ok()) return &db;
  db.close();
  // A link is followed only where nobody else could have put it, as for
  // the lists; SQLite makes its log and index files beside the file it
  // opens, and never as links.
  std::string refused;
  std::optional<std::string> path = link_target(kStoreFile, &refused);
  if (!path) {
    db.fail_with(refused.empty() ? "a chain of links without end" : refused);
    return nullptr;
  }
  for (const char* beside : {"-wal", "-shm"}) {
    if (!read_link(*path + beside)) continue;
    db.fail_with("[" + *path + beside + "] is a link, which SQLite never makes: not followed");
    return nullptr;
  }
  // Made by us, with the mode of what holds names: SQLite would make it
  // readable by all, and its log and index files take the file's mode.
  make_file(*path);
  if (!db.open(*path, kStoreBusyMs) || !prepare_schema(db) ||
      !db.keep_log_on_close(kCheckpointPages, kKeptLogBytes)) {
    // Closed, its error kept: a store that failed its check (one of a newer
    // program) is never used, and the next call tries it afresh.
    db.close();
    return nullptr;
  }
  flush_commits(true);
  return db.ok() ? &db : nullptr;
}

void close_store() { store_connection().close(); }

void flush_commits(bool every_commit) {
  Database& db = store_connection();
  db.exec(every_commit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

bool check_store(Database& db) {
  std::string verdict;
  {
    Query q(db, "PRAGMA quick_check(1)");
    if (q.next()) verdict = q.text(0);
  }
  if (!db.ok()) return false;
  if (verdict == "ok") return true;
  // Its report comes in lines: one line of the log.
  for (char& c : verdict)
    if (c == '\n' || c == '\r') c = ' ';
  db.fail_damage(verdict);
  return false;
}

std::string store_failure() {
  return std::string("[") + kStoreFile + "]: " + store_connection().error();
}

}  // namespace velmor
