// The files written from the store, for the clock's day: today's and
// yesterday's callers lists, the last callers, every node's usage file, and
// the running totals in the settings. Each file is written whole into its
// spare (in the hidden folder beside it, as a report is) and swapped into
// place, not flushed: whatever a power cut or anybody else does to one, the
// next run writes it again from the store before any report reads it. A new
// day is only the files written for the new date; nothing in the store
// moves.
#ifndef VELMOR_INTAKE_STORE_FILES_H_
#define VELMOR_INTAKE_STORE_FILES_H_

#include <cstdint>

#include "store/database.h"

namespace velmor {

// Writes every file that does not hold what the store says. One that holds
// neither that nor what the store last wrote (emptied by a power cut,
// damaged, removed) is said with "?". A list is not made while it would be
// empty, and the last callers list is left alone while `lastcallers` is 0.
// Sets the running totals of the settings. False when a file could not be
// written (reported).
bool write_store_files(Database& db, int32_t today);

}  // namespace velmor

#endif  // VELMOR_INTAKE_STORE_FILES_H_
