// Caller list files: "velmor.dat" (today), "velmor2.dat" (yesterday) and
// "lastcall.dat" (the last n), plain sequences of 240-byte caller records
// with no header. A partly written record at the end is not a record.
#ifndef VELMOR_FORMATS_CALLER_LIST_H_
#define VELMOR_FORMATS_CALLER_LIST_H_

#include <cstdint>
#include <string>

#include "formats/max_user.h"

namespace velmor {

inline constexpr char kTodayFile[] = "velmor.dat";
inline constexpr char kYesterdayFile[] = "velmor2.dat";
inline constexpr char kLastCallersFile[] = "lastcall.dat";
inline constexpr size_t kCallerRecordSize = kMaxUserSize;

// Orders two records by log-on time, date word first, then time word (both
// unsigned): positive when `a` sorts after `b`, negative in every other case,
// equal stamps included. Never 0.
int compare_call_times(const CallerRecord& a, const CallerRecord& b);

// The log-on stamp as one number that orders as compare_call_times does
// (date word high, time word low).
inline uint32_t call_time_key(uint16_t date, uint16_t time) {
  return (static_cast<uint32_t>(date) << 16) | time;
}

// Sorts the list by log-on time, waiting for the file while another process
// holds it; the sorted list replaces the old one whole. A partial record at
// the end is kept where it is.
// Failures are logged; the file is then left as it was.
void sort_callers_file(const std::string& path);

}  // namespace velmor

#endif  // VELMOR_FORMATS_CALLER_LIST_H_
