// Caller list files: "velmor.dat" (today), "velmor2.dat" (yesterday) and
// "lastcall.dat" (the last n), plain sequences of 240-byte caller records.
#ifndef VELMOR_CALLERS_CALLER_LIST_H_
#define VELMOR_CALLERS_CALLER_LIST_H_

#include <string>

namespace velmor {

inline constexpr char kTodayFile[] = "velmor.dat";
inline constexpr char kYesterdayFile[] = "velmor2.dat";
inline constexpr char kLastCallersFile[] = "lastcall.dat";

// Sorts the list in place by log-on time.
void sort_callers_file(const std::string& path);

}  // namespace velmor

#endif  // VELMOR_CALLERS_CALLER_LIST_H_
