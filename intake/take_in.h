// Taking calls in: under the run lock, every call that the nodes' inboxes
// hold and "velmor.ids" does not name as taken in, and every record of the
// BBS's caller logs (log_calls.h) not yet taken in, in the order the calls
// ended, all stored as one unit (call_batch.h, call_store.h): into today's
// or yesterday's list by its log-on day, its minutes into its node's usage
// file, the running totals and the last n callers list. A call that a log
// and a last-user file both name (the same node, name, number of calls and
// log-on minute) is one call: the last-user record with the speed of its
// run, and the log's minutes from log-on to log-off and its kilobytes. The
// first run that can takes a call in, whichever node it runs for; once all
// of a node's calls are in, its inbox is emptied.
//
// The first run that meets a log takes in its last 90 days when the system
// is new; on a system that has taken calls in before, only the log's calls
// that ended after the last run (the earlier ones came from the last-user
// files).
#ifndef VELMOR_INTAKE_TAKE_IN_H_
#define VELMOR_INTAKE_TAKE_IN_H_

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "intake/keep_call.h"

namespace velmor {

struct TakeInResult {
  bool sort_today = false;      // today's list is out of order
  bool sort_yesterday = false;  // yesterday's list is out of order
  bool stop = false;            // a call is committed but not finished (reported):
                                // the run must change nothing more
};

// `own` is what this run's keep step did with its node's call: a call that
// could not be kept is taken in after the kept ones. `today` is the day that
// today's list and usage slot 1 stand for; `lastrun` the stored last run,
// which tells an old install (no record of what was taken in) what its lists
// already hold; `user_files` the user files (";"-separated) in which the
// log's callers are looked up.
TakeInResult take_in_calls(const KeptLast& own, int32_t today, const Stamp& lastrun,
                           const std::string& user_files);

}  // namespace velmor

#endif  // VELMOR_INTAKE_TAKE_IN_H_
