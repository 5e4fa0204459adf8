// The work after a call, in three steps: keep the node's call (keep_call.h,
// before anything that may refuse the run), take every kept call and the
// caller logs' new calls into the store (take_in.h, with the earlier
// version's files taken over first: takeover.h), and write the files from
// the store for the clock's day (store_files.h). With "maint" there is no
// call to keep; the other steps are the same.
#ifndef VELMOR_INTAKE_INTAKE_H_
#define VELMOR_INTAKE_INTAKE_H_

#include <string>

#include "intake/keep_call.h"

namespace velmor {

struct IntakeResult {
  bool stop = false;  // the store failed (reported): nothing was written, and the run
                      // must change nothing more
};

// Under the run lock, with the settings loaded: takes every kept call in,
// with the caller logs' calls, and writes the lists, the usage files and
// the totals from the store. `own` is what the run's keep step did;
// `user_files` the user files of the command line. Reports everything in
// the log and on the console, errors on standard error too.
IntakeResult take_calls_in(const KeptLast& own, const std::string& user_files = "");

// The keep step and take_calls_in in one, as a run does them: `path` is the
// node's last-user file or the word "maint"; `count_usage` false records no
// usage (a local node).
IntakeResult take_last_caller(const std::string& path, int node, int baud, bool count_usage,
                              const std::string& user_files = "");

}  // namespace velmor

#endif  // VELMOR_INTAKE_INTAKE_H_
