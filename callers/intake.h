// Taking in the node's last caller after a call: the new-day roll-over,
// today's list, the node's usage, the running totals and the last n callers
// list. With "maint" (or a last-user file that cannot be opened) the nightly
// maintenance instead.
#ifndef VELMOR_CALLERS_INTAKE_H_
#define VELMOR_CALLERS_INTAKE_H_

#include <string>

#include "reports/max_user.h"

namespace velmor {

// Set when the caller logged on earlier than one already in today's list;
// the run then sorts the list. Cleared by the run before the intake.
extern bool callers_out_of_order;

// `path` is the node's last-user file or the word "maint" (any case);
// `node` goes into the record's line and names the usage file, `baud` into
// its speed; `count_usage` false records no usage (a local node). Reports
// everything in the log and on the console; never ends the run.
void take_last_caller(const std::string& path, int node, int baud, bool count_usage);

// Adds the caller to "lastcall.dat" when the last-n decision lists it,
// keeping the newest `lastcallers` records, oldest first.
void add_to_last_callers(const CallerRecord& caller);

}  // namespace velmor

#endif  // VELMOR_CALLERS_INTAKE_H_
