#include "store/schema.h"

#include <sqlite3.h>

#include <string>

namespace velmor {
namespace {

// Version 1. Days are day numbers (base/clock.h), moments a day number and
// seconds since midnight; a call is known by its node, name, number of
// calls and log-on date and time words (DOS form, as the BBS writes them).
constexpr char kTables[] = R"sql(
-- Calls handed over by the last-user files, kept before anything else.
CREATE TABLE kept (
  node INTEGER NOT NULL,
  name TEXT NOT NULL,
  calls INTEGER NOT NULL,
  logon_date INTEGER NOT NULL,
  logon_time INTEGER NOT NULL,
  record BLOB NOT NULL,        -- the 240-byte user record as the file gave it
  baud INTEGER NOT NULL,
  local INTEGER NOT NULL,      -- letter L: its minutes are not recorded
  kept_day INTEGER NOT NULL,
  kept_secs INTEGER NOT NULL,
  taken INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (node, name, calls, logon_date, logon_time)
);
CREATE INDEX kept_waiting ON kept(kept_day, kept_secs) WHERE taken = 0;

-- Every call taken in, once, whichever source brought it.
CREATE TABLE calls (
  id INTEGER PRIMARY KEY,      -- the order calls were taken in
  node INTEGER NOT NULL,
  name TEXT NOT NULL,
  alias TEXT NOT NULL DEFAULT '',
  calls INTEGER NOT NULL,
  logon_date INTEGER NOT NULL,
  logon_time INTEGER NOT NULL,
  day INTEGER,                 -- the day whose callers list holds it; NULL: none
  record BLOB,                 -- the 240-byte caller record the lists hold; NULL
                               -- once no list needs it (its day before yesterday's,
                               -- not among the newest last callers), or when only
                               -- who called and when is known
  onfor INTEGER NOT NULL DEFAULT 0,
  kbdown INTEGER NOT NULL DEFAULT 0,
  kbup INTEGER NOT NULL DEFAULT 0,
  last_seq INTEGER,            -- its place in the last callers list; NULL: not listed
  source INTEGER NOT NULL      -- 1 a last-user file, 2 a caller log, 4 an earlier version
);
CREATE INDEX calls_by_identity ON calls(node, logon_date, calls);
CREATE INDEX calls_by_day ON calls(day, logon_date, logon_time) WHERE day IS NOT NULL;
CREATE INDEX calls_by_last_seq ON calls(last_seq) WHERE last_seq IS NOT NULL;

-- Minutes online by node, day and hour.
CREATE TABLE usage (
  node INTEGER NOT NULL,
  day INTEGER NOT NULL,
  hour INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  PRIMARY KEY (node, day, hour)
) WITHOUT ROWID;

-- Every node that has a usage file, and the first day that file reaches.
CREATE TABLE nodes (
  node INTEGER PRIMARY KEY,
  since INTEGER NOT NULL,
  generation INTEGER NOT NULL DEFAULT 0  -- one more with every change to its minutes
);

-- How far each of the BBS's caller logs is taken in.
CREATE TABLE caller_logs (
  name TEXT PRIMARY KEY,
  position INTEGER NOT NULL,   -- bytes, whole records only
  first_crc INTEGER NOT NULL   -- CRC-32 of its first record: a log begun anew differs
);

-- The running totals and the store's own marks, by name.
CREATE TABLE state (
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);

-- The files written from the store, as last written: one that holds
-- neither this nor what the store says now was changed by something else.
-- With them what they were written for: the day, and what changes with
-- what the store holds for the file (a list's newest call, a node's
-- generation); while both stand, the file need not be made again.
CREATE TABLE files (
  name TEXT PRIMARY KEY,
  size INTEGER NOT NULL,
  hash INTEGER NOT NULL,       -- of its bytes (platform/content_hash.h)
  day INTEGER,
  generation INTEGER
);

-- Each day's figures per node, from the calls.
CREATE VIEW days AS
  SELECT node, day, count(*) AS calls, sum(calls.calls = 1) AS new_users,
         sum(onfor) AS minutes, sum(kbup) AS kbup, sum(kbdown) AS kbdown
  FROM calls WHERE day IS NOT NULL
  GROUP BY node, day;
)sql";

// What brings a store of version v - 1 to version v, for v from 2 on.
constexpr const char* kMigrations[] = {nullptr, nullptr};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion + 1);

int user_version(Database& db) {
  Query q(db, "PRAGMA user_version");
  return q.next() ? static_cast<int>(q.integer(0)) : -1;
}

// Switching a new store to WAL needs the file to itself, and SQLite says
// busy at once instead of waiting: runs that meet a store another run is
// making try again, as long as they would wait for any other lock.
bool switch_to_wal(Database& db) {
  constexpr int kPauseMs = 5;
  for (int waited = 0;; waited += kPauseMs) {
    {
      Query q(db, "PRAGMA journal_mode=WAL");
      if (q.next() && q.text(0) == "wal") return true;
    }
    if (db.ok() || !db.busy() || waited >= db.busy_ms()) {
      db.fail_with("the store cannot be put in WAL mode");
      return false;
    }
    db.clear_error();
    sqlite3_sleep(kPauseMs);
  }
}

}  // namespace

bool prepare_schema(Database& db) {
  // WAL lets a call be kept while another run takes calls in, and commits
  // with one flush. It is a lasting property of the file.
  std::string mode;
  {
    Query q(db, "PRAGMA journal_mode");
    if (!q.next()) return false;
    mode = q.text(0);
  }
  if (mode != "wal" && !switch_to_wal(db)) return false;
  int version = user_version(db);
  if (version == kSchemaVersion) return true;
  if (!db.begin()) return false;
  version = user_version(db);  // another process may have made it meanwhile
  if (version > kSchemaVersion) {
    db.fail_with("the store is of a newer Velmor (version " + std::to_string(version) +
                 ", this program knows " + std::to_string(kSchemaVersion) +
                 "): use that program, or move the store aside");
  } else if (version == 0) {
    db.exec(kTables);
  } else {
    for (int v = version + 1; v <= kSchemaVersion && db.ok(); ++v) db.exec(kMigrations[v]);
  }
  if (db.ok() && version < kSchemaVersion)
    db.exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  return db.commit();
}

}  // namespace velmor
