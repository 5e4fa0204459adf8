// A settable clock for in-process tests: the process runs in UTC and the
// clock helpers read the moment set here.
#ifndef VELMOR_TESTS_FAKE_CLOCK_H_
#define VELMOR_TESTS_FAKE_CLOCK_H_

#include <cstdlib>
#include <ctime>

#include "base/clock.h"

namespace velmor::test {

inline time_t& fake_now() {
  static time_t now = 0;
  return now;
}

// Sets the clock to the given UTC moment and makes the clock helpers use it.
inline void set_fake_time(int year, int month, int day, int hour, int minute, int second = 0) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  fake_now() = timegm(&tm);
  set_clock_source([] { return fake_now(); });
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_FAKE_CLOCK_H_
