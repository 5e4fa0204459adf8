/*
 * Checks the calendar arithmetic in both directions, from date to day number and back, and then
 * the stamps built on it: their limits, splitting, differences and display. Most tests pass fixed
 * numbers and need no set-up. The last two depend on the process's time zone, and one of them on
 * the clock source too, so they set TZ and call tzset before asking for a time.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmor {
namespace {

// The plain sum of 365*y + y/4 + days before the month + day gives 729038 for 31 December 1995 but
// 729040 for 1 January 1996. Counting January and February of such a year one less closes that
// gap.
TEST(ClockTest, DayNumbersOfTheRule) {
  struct Case {
    int y, m, d;
    int32_t number;
  } cases[] = {
      {1995, 3, 9, 728741},
      {1995, 12, 31, 729038},
      {1996, 1, 1, 729039},  // the number the rule skips
      {1996, 2, 29, 729098},
      {1996, 3, 1, 729099},  // from March on, the rule's own number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day_number(c.y, c.m, c.d), c.number) << c.y << "-" << c.m << "-" << c.d;
    uint16_t y;
    uint8_t m, d;
    day_to_date(c.number, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(ClockTest, EveryDayFrom1901To2107RoundTripsAndFollowsTheDayBefore) {
  const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int kCum[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Starts the chain one day before the loop, so that 1 January 1901 is checked like every later
  // day.
  int32_t previous = day_number(1900, 12, 31);
  for (int y = 1901; y <= 2107; ++y) {
    for (int m = 1; m <= 12; ++m) {
      int days = kDays[m] + (m == 2 && y % 4 == 0 && y != 2100 ? 1 : 0);
      for (int d = 1; d <= days; ++d) {
        int32_t n = day_number(y, m, d);
        ASSERT_EQ(n, previous + 1) << y << "-" << m << "-" << d;
        uint16_t yy;
        uint8_t mm, dd;
        day_to_date(n, yy, mm, dd);
        ASSERT_EQ(yy, y);
        ASSERT_EQ(mm, m);
        ASSERT_EQ(dd, d);
        previous = n;
        // Outside January and February of years divisible by four, and
        // before 2100 leaves out its 29 February, the number is the rule's
        // own.
        if ((y % 4 != 0 || m > 2) && (y < 2100 || (y == 2100 && m <= 2))) {
          ASSERT_EQ(n, 365 * y + y / 4 + kCum[m] + d);
        }
      }
    }
  }
}

// Any number ends at once with a date: the ends of what a date can hold
// outside them, the rule's own date inside.
TEST(ClockTest, DayToDateOfExtremeNumbers) {
  struct Case {
    int32_t number;
    int y, m, d;
  } cases[] = {
      {INT32_MIN, 0, 1, 1},
      {-1, 0, 1, 1},
      {0, 0, 1, 1},
      {59, 0, 2, 29},
      {365, 0, 12, 31},
      {366, 1, 1, 1},
      {694340, 1900, 12, 31},
      {694341, 1901, 1, 1},
      {767024, 2099, 12, 31},
      {767025, 2100, 1, 1},
      {767083, 2100, 2, 28},
      {767084, 2100, 3, 1},
      {769945, 2107, 12, 31},
      {23937022, 65535, 12, 31},
      {23937023, 65535, 12, 31},
      {23937024, 65535, 12, 31},
      {INT32_MAX - 1, 65535, 12, 31},
      {INT32_MAX, 65535, 12, 31},
  };
  for (const auto& c : cases) {
    uint16_t y;
    uint8_t m, d;
    day_to_date(c.number, y, m, d);
    EXPECT_EQ(y, c.y) << c.number;
    EXPECT_EQ(m, c.m) << c.number;
    EXPECT_EQ(d, c.d) << c.number;
  }
  // Inside the span a date can hold, every fourth-year cycle at its ends
  // goes back to its number.
  for (int32_t n = 0; n <= 23937022; n += 1461) {
    // Days of the cycle where an off-by-one would show: 1 January, 29 February, 1 March and 31
    // December of its first year, the next 1 January, and the cycle's last day. From March 2100 on
    // each number names the following date, so 59 is then 1 March.
    for (int32_t k : {0, 59, 60, 365, 366, 1460}) {
      // The last cycle starts at 23935563, and 1460 more is one past the last day. day_to_date
      // would clamp that number, and it could not come back unchanged.
      if (n + k > 23937022) continue;
      uint16_t y;
      uint8_t m, d;
      day_to_date(n + k, y, m, d);
      ASSERT_EQ(day_number(y, m, d), n + k);
    }
  }
}

TEST(ClockTest, StoredStampsAreValidFrom1980To2107) {
  struct Case {
    Stamp stamp;
    bool day_ok, stamp_ok;
  } cases[] = {
      {{day_number(1980, 1, 1), 0}, true, true},
      {{day_number(2107, 12, 31), 86399}, true, true},
      {{day_number(2100, 1, 1), 0}, true, true},
      {{728741, 3723}, true, true},
      {{728741, -1}, true, false},
      {{728741, 86400}, true, false},
      {{day_number(1979, 12, 31), 0}, false, false},
      {{day_number(2108, 1, 1), 0}, false, false},
      {{0, 0}, false, false},
      {{INT32_MAX, 0}, false, false},
      {{INT32_MIN, 0}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day_valid(c.stamp.day), c.day_ok) << c.stamp.day;
    EXPECT_EQ(stamp_valid(c.stamp), c.stamp_ok) << c.stamp.day << " " << c.stamp.secs;
  }
}

TEST(ClockTest, SplitSeconds) {
  uint8_t h, m, s;
  split_seconds(86399, h, m, s);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 59);
  EXPECT_EQ(s, 59);
  split_seconds(0, h, m, s);
  EXPECT_EQ(h + m + s, 0);
  split_seconds(3723, h, m, s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 3);
}

TEST(ClockTest, StampElapsedAcrossMidnight) {
  // Ten seconds before midnight to ten after: one day of 86400 plus (10 - 86390) gives 20.
  Stamp a{728741, 86390}, b{728742, 10};
  EXPECT_EQ(stamp_elapsed(a, &b), 20);
  EXPECT_EQ(stamp_elapsed(b, &a), -20);
}

TEST(ClockTest, StampShow) {
  EXPECT_EQ(stamp_show({0, 0}), "None");
  EXPECT_EQ(stamp_show({728741, 0}), "None");
  EXPECT_EQ(stamp_show({0, 5}), "None");
  EXPECT_EQ(stamp_show({728741, 3723}), "Date  9/ 3/1995 Time  1:02:03");
}

time_t fixed_clock() { return 1781604000; }  // 2026-06-16 10:00:00 UTC

TEST(ClockTest, StampNowReadsTheInjectedClock) {
  setenv("TZ", "UTC", 1);
  tzset();
  set_clock_source(fixed_clock);
  Stamp now = stamp_now();
  // The source is shared by the whole process, so the system clock is put back before the results
  // are checked.
  set_clock_source(nullptr);
  EXPECT_EQ(now.day, day_number(2026, 6, 16));
  EXPECT_EQ(now.secs, 10 * 3600);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The offset is the one the time zone gives that moment: summer and
// winter, east and west, and half hours.
TEST(IsoMomentTest, OffsetOfTheZone) {
  const char* saved = getenv("TZ");
  // A copy, because setenv may invalidate the pointer that getenv returned.
  std::string old = saved ? saved : "";
  struct Case {
    const char* zone;
    int month;
    const char* want;
  } cases[] = {
      {"Europe/Paris", 12, "2026-12-16T10:30:05+01:00"},
      {"Europe/Paris", 7, "2026-07-16T10:30:05+02:00"},
      {"America/New_York", 12, "2026-12-16T10:30:05-05:00"},
      {"Asia/Kolkata", 12, "2026-12-16T10:30:05+05:30"},
      {"UTC", 12, "2026-12-16T10:30:05+00:00"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    // localtime_r need not look at a changed TZ by itself.
    tzset();
    EXPECT_EQ(iso_moment(2026, c.month, 16, 10, 30, 5), c.want) << c.zone;
  }
  // An unset TZ differs from an empty one, so the null pointer decides whether to restore or
  // remove it.
  if (saved) {
    setenv("TZ", old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace velmor
