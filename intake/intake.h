// Taking in the node's last caller after a call: the new-day roll-over,
// today's list, the node's usage, the running totals and the last n callers
// list, stored as one unit (see call_store.h). With "maint" (or a last-user
// file that cannot be found) the nightly maintenance instead.
#ifndef VELMOR_INTAKE_INTAKE_H_
#define VELMOR_INTAKE_INTAKE_H_

#include <string>

#include "formats/max_user.h"

namespace velmor {

struct IntakeResult {
  bool out_of_order = false;  // today's list is to be sorted
  bool stop = false;          // a call left half stored could not be finished
                              // (reported): the run must change nothing more
};

// `path` is the node's last-user file or the word "maint" (any case);
// `node` (1..255) goes into the record's line and names the usage file,
// `baud` into its speed; `count_usage` false records no usage (a local
// node). A caller is taken in exactly when "velmor.ids" does not name the
// call as the node's last one taken in. Reports everything in the log and
// on the console, errors on standard error too.
IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage);

// The last n callers list once `caller` is added, keeping the newest
// `lastcallers` records, oldest first.
struct LastCallersChange {
  std::string bytes;
  long blocks = 0;  // records held in memory, as the log says
};
enum class LastCallers {
  kUnchanged,  // no list is kept, or the rules leave the caller out
  kChanged,    // `change` holds the new list
  kFailed,     // the list could not be read (logged)
};
LastCallers last_callers_with(const CallerRecord& caller, LastCallersChange& change);

}  // namespace velmor

#endif  // VELMOR_INTAKE_INTAKE_H_
