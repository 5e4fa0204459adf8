// The work after a call, in three steps: keep the node's call (keep_call.h,
// before anything that may refuse the run), roll the day over when a new day
// has begun (day_rollover.h), take every kept call in (take_in.h). With
// "maint" there is no call to keep; the other steps are the same.
#ifndef VELMOR_INTAKE_INTAKE_H_
#define VELMOR_INTAKE_INTAKE_H_

#include <string>

#include "formats/max_user.h"
#include "intake/keep_call.h"

namespace velmor {

struct IntakeResult {
  bool sort_today = false;      // today's list is to be sorted
  bool sort_yesterday = false;  // yesterday's list is to be sorted
  bool stop = false;            // a call or a roll-over is half done and could not be
                                // finished (reported): the run must change nothing more
};

// Under the run lock, with the settings loaded: finishes what a stopped run
// left half done, rolls the day over at the first run of a new day (never
// twice, never with a clock behind the last run), and takes every kept call
// in, with the caller log's calls. `own` is what the run's keep step did;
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
