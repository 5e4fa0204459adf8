// Taking calls in: under the run lock, in one transaction of the store,
// every call kept and not yet taken in and every record of the BBS's caller
// logs (log_calls.h) since where they were read to, in the order the calls
// ended (call_batch.h): into its log-on day's list, its minutes into its
// node's hours, the running totals and the last n callers list. A call that
// a log and a last-user file both name (the same node, name, number of
// calls and log-on minute) is one call: the last-user record with the speed
// of its run, and the log's minutes from log-on to log-off and its
// kilobytes. A call the store holds already, whichever source brought it,
// is passed over.
//
// The first run that meets a log takes in its last 90 days when the system
// is new; on a system that has taken calls in before, only the log's calls
// that ended after the last run (the earlier ones came from the last-user
// files).
#ifndef VELMOR_INTAKE_TAKE_IN_H_
#define VELMOR_INTAKE_TAKE_IN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/clock.h"
#include "intake/keep_call.h"
#include "store/database.h"

namespace velmor {

class TakeIn;

// One run's take-in, in the store's open transaction.
class CallsTaken {
 public:
  // `own` is what this run's keep step did with its node's call: a call the
  // store could not keep is kept now. `today` is the day of today's list;
  // `lastrun` the stored last run; `user_files` the user files
  // (";"-separated) in which the log's callers are looked up.
  CallsTaken(Database& db, const KeptLast& own, int32_t today, const Stamp& lastrun,
             const std::string& user_files);
  ~CallsTaken();
  CallsTaken(const CallsTaken&) = delete;
  CallsTaken& operator=(const CallsTaken&) = delete;

  // Takes the calls in; the caller commits (or, on a failure of the store,
  // rolls back: then nothing was taken in).
  void run();
  // What is said of the calls once they are committed.
  void say_taken() const;

 private:
  std::unique_ptr<TakeIn> in_;
};

}  // namespace velmor

#endif  // VELMOR_INTAKE_TAKE_IN_H_
