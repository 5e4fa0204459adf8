// The day roll-over: today's callers list becomes yesterday's and every
// node's usage file moves back one day slot. Also the nightly maintenance
// ("maint", or a last-user file that cannot be opened), which rolls the day
// over when the previous run was on an earlier day.
#ifndef VELMOR_INTAKE_DAY_ROLLOVER_H_
#define VELMOR_INTAKE_DAY_ROLLOVER_H_

#include <string>

#include "base/clock.h"
#include "formats/usage_file.h"

namespace velmor {

// The journal of a roll-over under way; see day_rollover.cc.
inline constexpr char kRolloverJournal[] = "velmor.rol";

// Deletes "velmor2.dat", renames "velmor.dat" to it, and moves the slots of
// the usage files of nodes 1..lines back by `days` (at most 255 nodes), the
// days since the last run: slot k always holds the day k - 1 days ago, and
// a day without any run is a day nobody was online. Every step is logged
// and a failed one skipped. Sets `lastrun` to now and writes the settings at
// once (settings_persist), so that a run killed afterwards does not make
// the next one roll over again; a run killed in the middle is finished by
// finish_day_roll_over. False when the day could not be rolled over (no
// room for the new usage files, the settings not written): reported, and
// the run must then change nothing more, so that the next run rolls the day
// over, or finishes this roll-over, before any caller is taken in.
bool roll_day_over(int days = 1);

// Completes a roll-over that a killed run left behind its journal, and
// moves `lastrun` to its moment; nothing when there is none. The intake
// calls it before it looks at `lastrun`. False when it could not be
// finished (reported; the run must change nothing more).
bool finish_day_roll_over();

// Moves slot k to slot k + days (the days beyond slot 90 are dropped) and
// makes the slots before an empty day in use each.
void shift_usage_days(UsageImage& image, int days = 1);

// The maintenance path of the intake. `maint_word` tells "maint" from a
// last-user file `path` that did not open; `now` is the intake's present
// moment. Rolls over and empties today's list only when the last run was on
// an earlier day. False when the roll-over failed (see roll_day_over).
bool run_maintenance(const std::string& path, bool maint_word, const Stamp& now);

// Opens "velmor.dat" empty, exclusively and without waiting, and logs the
// outcome; used once the day has rolled over without a caller to store.
void empty_todays_callers();

}  // namespace velmor

#endif  // VELMOR_INTAKE_DAY_ROLLOVER_H_
