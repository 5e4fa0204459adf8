// Taking over the working folder of the version before the store: the
// first run with a store takes into it what that version left (today's and
// yesterday's lists, the last callers, the usage files, the running totals,
// the calls waiting in the inboxes, the last call taken in on each node and
// how far each caller log was read), finishing on the way what a journal
// of a call or of a roll-over held, and then removes the files that only
// that version used. Every call once, every minute kept.
#ifndef VELMOR_INTAKE_TAKEOVER_H_
#define VELMOR_INTAKE_TAKEOVER_H_

#include <string>
#include <vector>

#include "base/clock.h"
#include "store/database.h"

namespace velmor {

// In the store's open transaction: takes the folder over unless the store
// has done so already (a new system has nothing to take over, and is
// marked so all the same). `today` is the clock's day; `lastrun` the stored
// last run, whose day the earlier files' today was. Gives the files to
// remove once the transaction is committed.
std::vector<std::string> take_over_earlier_files(Database& db, int32_t today,
                                                 const Stamp& lastrun);

// Whether the store has yet to take the folder over (a new store).
bool takes_over(Database& db);

// The earlier version's files found in a folder the store has taken over:
// those the take-over left as they were (a run stopped before it removed
// them), and the first that has changed since, which says that version has
// run here again (its calls are in the lists, not in the store).
struct EarlierFilesLeft {
  std::vector<std::string> taken_over;
  std::string changed;
};
EarlierFilesLeft earlier_files_left(Database& db);

// Removes the files an earlier version used, once the store holds what
// they held; logs what cannot be removed.
void remove_earlier_files(const std::vector<std::string>& names);

}  // namespace velmor

#endif  // VELMOR_INTAKE_TAKEOVER_H_
