// Recording a call's minutes: spread over the hours from the minute the
// call began, into the next day at each midnight; and a usage file made for
// a node that has none, as the usage reports ask.
#ifndef VELMOR_INTAKE_USAGE_RECORD_H_
#define VELMOR_INTAKE_USAGE_RECORD_H_

#include <cstdint>
#include <functional>

namespace velmor {

// Gives each hour's share of a call to `add` (its day, hour and minutes;
// `add` returns what the hour held before): from hour:minute (0..23, 0..59:
// other times give nothing) of `day` on,
// the first hour's share up to the next full hour, then whole hours, then
// the rest. Minutes that would fall after `today` are not given. With
// `log_pieces`, adds to the open log line "  Day[%d]" at the start and at
// each midnight (the day's slot in the usage file of `today`) and
// "  Hr[%d,%ld]+=%d" for each share (hour, minutes before, share).
void spread_minutes(int32_t day, int hour, int minute, int minutes, int32_t today,
                    const std::function<int32_t(int32_t, int, int32_t)>& add,
                    bool log_pieces = true);

// Makes the usage file of a node that has none: a new file, whose node the
// store (when the run has it open) keeps from now on, so that the file
// follows the days. Logged when it cannot be made.
void make_usage_file(int node);

}  // namespace velmor

#endif  // VELMOR_INTAKE_USAGE_RECORD_H_
