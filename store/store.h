// The store of record, "velmor.db" in the working folder: every call kept
// and taken in, every minute, the running totals and how far the BBS's
// caller logs are read (docs/store.md). One connection serves a run, from
// the first step that needs it (the keeping of the node's call) to its end;
// atomic commits, recovery after a crash and the locking between runs are
// SQLite's.
#ifndef VELMOR_STORE_STORE_H_
#define VELMOR_STORE_STORE_H_

#include <string>

#include "store/database.h"

namespace velmor {

inline constexpr char kStoreFile[] = "velmor.db";

// How long a run waits while another holds the store's write lock: a
// caller log's first 90 days take a few seconds, a call a moment.
inline constexpr int kStoreBusyMs = 120000;

// The run's store, opened on the first call (made, with the mode of the
// files that hold callers' names, when missing; its tables made or brought
// up to date). Nullptr when it cannot be opened or prepared: the store's
// error then says why, and every later call tries again.
Database* open_store();

// The run's store as it is (open or not, failed or not); for messages.
Database& the_store();

// Closes the store, its log left beside it (SQLite folds the log into the
// file when it grows long). The next open_store opens it again.
void close_store();

// With `every_commit`, each commit is flushed to the disk before it
// returns (the keeping of a call); otherwise a commit is flushed with the
// next flushed one, and a power cut may take back the last commits before
// it, never part of one.
void flush_commits(bool every_commit);

// Reads the whole store through (SQLite's quick_check), so that damage
// anywhere in it is found before anything is written from it; a failure is
// recorded as damage. False when the store is damaged or cannot be read.
bool check_store(Database& db);

// "[velmor.db]: " and SQLite's message of the store's first failure.
std::string store_failure();

}  // namespace velmor

#endif  // VELMOR_STORE_STORE_H_
