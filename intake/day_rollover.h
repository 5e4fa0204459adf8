// The day roll-over: today's callers list becomes yesterday's and every
// node's usage file moves back one day slot for each day since the last
// run.
#ifndef VELMOR_INTAKE_DAY_ROLLOVER_H_
#define VELMOR_INTAKE_DAY_ROLLOVER_H_

#include "base/clock.h"
#include "formats/usage_file.h"

namespace velmor {

// The journal of a roll-over under way; see day_rollover.cc.
inline constexpr char kRolloverJournal[] = "velmor.rol";

// Rolls the day over by `days`, the days since the last run, as one unit:
// "velmor.dat" becomes "velmor2.dat" (or, without one, "velmor2.dat" goes)
// and every usage file that exists, whatever `lines` says, moves its slots
// back by `days` (slot k always holds the day k - 1 days ago; a day without
// any run is a day nobody was online). More than 31 days first keeps copies
// of what it changes, in a folder it names in the log. Sets `lastrun` to
// now and flushes the settings, so that no day is rolled over twice. False
// (reported, exit 1) when a step failed: then either nothing has changed,
// or the journal is kept and the next run finishes the roll-over before
// anything else; the run must change nothing more.
bool roll_day_over(int days = 1);

// Completes a roll-over that a stopped run left behind its journal, and
// moves `lastrun` to its moment; nothing when there is none. False when it
// could not be finished (reported; the run must change nothing more).
bool finish_day_roll_over();

// Moves slot k to slot k + days (the days beyond slot 90 are dropped) and
// makes the slots before an empty day in use each.
void shift_usage_days(UsageImage& image, int days = 1);

// Makes "velmor.dat" when it is missing (as after a roll-over), and logs it.
void empty_todays_callers();

}  // namespace velmor

#endif  // VELMOR_INTAKE_DAY_ROLLOVER_H_
