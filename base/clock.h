// Clock and calendar helpers: day numbers of our own, seconds since local
// midnight, and stamps pairing the two.
//
// Day number of y/m/d is 365*y + y/4 + (days before month m) + d, except that
// in a year divisible by four the days of January and February count one less,
// so that consecutive days always differ by one and 29 February has a number
// of its own; and from 1 March 2100 on one less, 2100 being no leap year.
// 9 March 1995 is day 728741. Stored stamps are believed from 1980 (the
// first year of the BBS's date words) to 2107 (their last).
#ifndef VELMOR_BASE_CLOCK_H_
#define VELMOR_BASE_CLOCK_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace velmor {

// A moment: day number and seconds since local midnight. {0, 0} is no moment.
struct Stamp {
  int32_t day = 0;
  int32_t secs = 0;
};

// Broken-down local time with the month counted 1..12.
struct LocalTime {
  int sec = 0, min = 0, hour = 0, mday = 1, mon = 1, year = 0;  // year: since 1900
  int wday = 0, yday = 0, isdst = 0;
};

extern const char* const kMonthNames[12];

// Tests replace the system clock (seconds since the epoch); nullptr restores
// it. Local time still follows the TZ of the process.
void set_clock_source(time_t (*source)());

void local_now(LocalTime& out);
int32_t time_now(uint8_t& hours, uint8_t& minutes, uint8_t& seconds);
int32_t seconds_now();
int32_t date_now(uint16_t& year, uint8_t& month, uint8_t& day);
int32_t day_now();
void stamp_now(Stamp& out);
Stamp stamp_now();

int32_t day_number(int year, int month, int day);
// The date of a day number, for any number: from day 0 (1 January of year 0)
// to the last day of year 65535; a number outside gives the nearer end.
void day_to_date(int32_t day_number, uint16_t& year, uint8_t& month, uint8_t& day);
void split_seconds(int32_t seconds, uint8_t& hours, uint8_t& minutes, uint8_t& secs);

// Whether a day number read from a file may be believed: 1 January 1980 to
// 31 December 2107. A valid stamp has a valid day and seconds 0..86399.
bool day_valid(int32_t day_number);
bool stamp_valid(const Stamp& stamp);

// Seconds from start to end; with no end, to the present moment.
int32_t stamp_elapsed(const Stamp& start, const Stamp* end = nullptr);

// "Date %2d/%2d/%4u Time %2d:%02d:%02d", or "None" unless both numbers are
// non-zero.
std::string stamp_show(const Stamp& stamp);

// ISO 8601 with the offset from UTC that the process's time zone gives the
// moment: "2026-12-16T10:30:00+01:00". A local time that a clock going back
// repeats takes one of its two offsets.
std::string iso_moment(int year, int month, int day, int hour, int minute, int second);
std::string iso_moment(const Stamp& stamp);
std::string iso_now();

}  // namespace velmor

#endif  // VELMOR_BASE_CLOCK_H_
