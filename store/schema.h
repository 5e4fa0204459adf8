// The store's tables, versioned by SQLite's user_version. A store of an
// older version is brought up to this one by the migrations beside the
// tables (schema.cc), in one transaction; docs/store.md says what each
// table holds.
#ifndef VELMOR_STORE_SCHEMA_H_
#define VELMOR_STORE_SCHEMA_H_

#include "store/database.h"

namespace velmor {

inline constexpr int kSchemaVersion = 1;

// Makes the tables of a new store, or upgrades an older one, and sets WAL
// mode. False (the database's error set) when that failed, or when the
// store was made by a newer program, which this one must not change.
bool prepare_schema(Database& db);

}  // namespace velmor

#endif  // VELMOR_STORE_SCHEMA_H_
