#include "base/clock.h"

#include <algorithm>
#include <cstdio>

namespace velmor {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr int32_t kCum[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

time_t (*clock_source)() = nullptr;

time_t now_seconds() { return clock_source ? clock_source() : std::time(nullptr); }

void local_of(time_t t, LocalTime& out) {
  struct tm tm {};
  localtime_r(&t, &tm);
  out.sec = tm.tm_sec;
  out.min = tm.tm_min;
  out.hour = tm.tm_hour;
  out.mday = tm.tm_mday;
  out.mon = tm.tm_mon + 1;
  out.year = tm.tm_year;
  out.wday = tm.tm_wday;
  out.yday = tm.tm_yday;
  out.isdst = tm.tm_isdst;
}

// The rule repeats every four years of 1461 days, the first of them (year
// 4q, from day 1461q) the one of 366 days.
constexpr int32_t kCycleDays = 4 * 365 + 1;

// 1 March 2100 by the four-year rule. 2100 is no leap year: from that day on
// a number is one less than the rule gives, so that the days of 2100 to 2107
// (which the BBS's date words reach) follow each other too.
constexpr int32_t kRuleMarch2100 = 365 * 2100 + 2100 / 4 + 59 + 1;

// 31 December 65535, the last day whose year a date can hold.
constexpr int32_t kLastDateDay = 16384 * kCycleDays - 2;

// The offset from UTC in seconds that the process's time zone gives a local
// time; none when it names no moment.
std::optional<long> utc_offset(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  struct tm local {};
  if (t == static_cast<time_t>(-1) || !localtime_r(&t, &local)) return std::nullopt;
  return local.tm_gmtoff;
}

// ISO 8601 of a local time with the offset it has.
std::string iso_moment(int year, int month, int day, int hour, int minute, int second,
                       long offset_seconds) {
  long offset = offset_seconds / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::string out(25, '0');
  auto put = [&out](size_t at, long value, size_t digits) {
    for (size_t i = digits; i-- > 0; value /= 10) out[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  out[4] = '-';
  put(5, month, 2);
  out[7] = '-';
  put(8, day, 2);
  out[10] = 'T';
  put(11, hour, 2);
  out[13] = ':';
  put(14, minute, 2);
  out[16] = ':';
  put(17, second, 2);
  out[19] = sign;
  put(20, offset / 60 % 100, 2);
  out[22] = ':';
  put(23, offset % 60, 2);
  return out;
}

}  // namespace

std::string iso_moment(int year, int month, int day, int hour, int minute, int second) {
  // A local time that names no moment here is shown as written, as UTC.
  long offset = utc_offset(year, month, day, hour, minute, second).value_or(0);
  return iso_moment(year, month, day, hour, minute, second, offset);
}

std::string iso_moment(const Stamp& stamp) {
  uint16_t year;
  uint8_t month, day, hours, minutes, seconds;
  day_to_date(stamp.day, year, month, day);
  split_seconds(stamp.secs, hours, minutes, seconds);
  return iso_moment(year, month, day, hours, minutes, seconds);
}

std::string iso_now() {
  time_t t = now_seconds();
  struct tm local {};
  localtime_r(&t, &local);
  return iso_moment(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec, local.tm_gmtoff);
}

void set_clock_source(time_t (*source)()) { clock_source = source; }

void local_now(LocalTime& out) { local_of(now_seconds(), out); }

int32_t time_now(uint8_t& hours, uint8_t& minutes, uint8_t& seconds) {
  LocalTime lt;
  local_now(lt);
  hours = static_cast<uint8_t>(lt.hour);
  minutes = static_cast<uint8_t>(lt.min);
  seconds = static_cast<uint8_t>(lt.sec);
  return lt.hour * 3600 + lt.min * 60 + lt.sec;
}

int32_t seconds_now() {
  uint8_t h, m, s;
  return time_now(h, m, s);
}

int32_t date_now(uint16_t& year, uint8_t& month, uint8_t& day) {
  LocalTime lt;
  local_now(lt);
  year = static_cast<uint16_t>(lt.year + 1900);
  month = static_cast<uint8_t>(lt.mon);
  day = static_cast<uint8_t>(lt.mday);
  return day_number(year, month, day);
}

int32_t day_now() {
  uint16_t y;
  uint8_t m, d;
  return date_now(y, m, d);
}

void stamp_now(Stamp& out) {
  LocalTime lt;
  local_now(lt);  // one reading for both halves
  out.day = day_number(lt.year + 1900, lt.mon, lt.mday);
  out.secs = lt.hour * 3600 + lt.min * 60 + lt.sec;
}

Stamp stamp_now() {
  Stamp s;
  stamp_now(s);
  return s;
}

int32_t day_number(int year, int month, int day) {
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  int32_t n = 365 * year + year / 4 + kCum[month] + day;
  if (year % 4 == 0 && month <= 2) --n;
  if (year > 2100 || (year == 2100 && month > 2)) --n;
  return n;
}

void day_to_date(int32_t d, uint16_t& year, uint8_t& month, uint8_t& day) {
  d = std::clamp(d, 0, kLastDateDay);
  if (d >= kRuleMarch2100 - 1) ++d;  // the rule's own number from here
  int32_t y = d / kCycleDays * 4;
  int32_t r = d % kCycleDays;  // day of the cycle from 0
  if (r >= 366) {
    y += 1 + (r - 366) / 365;
    r = (r - 366) % 365;
  }
  bool leap = y % 4 == 0;
  auto before = [&](int32_t m) { return kCum[m] + (leap && m > 2 ? 1 : 0); };
  int32_t m = 12;
  while (before(m) > r) --m;  // at most eleven steps
  year = static_cast<uint16_t>(y);
  month = static_cast<uint8_t>(m);
  day = static_cast<uint8_t>(r - before(m) + 1);
}

bool day_valid(int32_t d) { return d >= day_number(1980, 1, 1) && d <= day_number(2107, 12, 31); }

bool stamp_valid(const Stamp& stamp) {
  return day_valid(stamp.day) && stamp.secs >= 0 && stamp.secs < 86400;
}

void split_seconds(int32_t seconds, uint8_t& hours, uint8_t& minutes, uint8_t& secs) {
  hours = static_cast<uint8_t>(seconds / 3600);
  minutes = static_cast<uint8_t>((seconds % 3600) / 60);
  secs = static_cast<uint8_t>((seconds % 3600) % 60);
}

int32_t stamp_elapsed(const Stamp& start, const Stamp* end) {
  Stamp now;
  if (!end) {
    stamp_now(now);
    end = &now;
  }
  int64_t e = static_cast<int64_t>(end->day - start.day) * 86400 + (end->secs - start.secs);
  return static_cast<int32_t>(e);
}

std::string stamp_show(const Stamp& stamp) {
  if (stamp.day == 0 || stamp.secs == 0) return "None";
  uint16_t y;
  uint8_t mo, d, h, mi, s;
  day_to_date(stamp.day, y, mo, d);
  split_seconds(stamp.secs, h, mi, s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date %2d/%2d/%4u Time %2d:%02d:%02d", d, mo, y, h, mi, s);
  return buf;
}

}  // namespace velmor
