// The day roll-over: today's callers list becomes yesterday's and every
// node's usage file moves back one day slot. Also the nightly maintenance
// ("maint", or a last-user file that cannot be opened), which rolls the day
// over when the previous run was on an earlier day.
#ifndef VELMOR_CALLERS_DAY_ROLLOVER_H_
#define VELMOR_CALLERS_DAY_ROLLOVER_H_

#include <string>

#include "callers/usage_file.h"
#include "run/clock.h"

namespace velmor {

// Deletes "velmor2.dat", renames "velmor.dat" to it, and moves the slots of
// the usage files of nodes 1..lines back by one (at most 255 nodes). Does
// not look at dates; every step is logged and a failed one skipped.
void roll_day_over();

// Moves slots 0..89 to 1..90 (the oldest day is dropped) and makes slot 0
// an empty day in use.
void shift_usage_days(UsageImage& image);

// The maintenance path of the intake. `maint_word` tells "maint" from a
// last-user file `path` that did not open; `now` is the intake's present
// moment. Rolls over and empties today's list only when the last run was on
// an earlier day.
void run_maintenance(const std::string& path, bool maint_word, const Stamp& now);

// Opens "velmor.dat" empty, exclusively and without waiting, and logs the
// outcome; used once the day has rolled over without a caller to store.
void empty_todays_callers();

}  // namespace velmor

#endif  // VELMOR_CALLERS_DAY_ROLLOVER_H_
