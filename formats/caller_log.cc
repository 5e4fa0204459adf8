/*
 * Converts the BBS's 128-byte call records to and from LogRecord, builds the log's file name from
 * a setting, and works out how long a call lasted. Decoding takes date and time words as they are,
 * valid or not. They are checked only when whole_minutes asks dos_seconds, which in turn relies on
 * dos_day, so a record with a bad date still decodes and merely has no length.
 */
#include "formats/caller_log.h"

#include <cstdio>

#include "base/clock.h"
#include "platform/coding.h"

namespace velmor {

namespace off = log_offset;

void decode_log_record(const uint8_t* b, LogRecord& out) {
  // The reset also ends the texts: they are copied without a NUL, and each array has one byte more
  // than its field, so a full 36-byte name still ends in a zero.
  out = LogRecord{};
  std::string_view name = decode_text(b + off::name, kNameWidth);
  std::string_view city = decode_text(b + off::city, kCityWidth);
  name.copy(out.name, name.size());
  city.copy(out.city, city.size());
  out.logon_date = decode_u16(b + off::logon_date);
  out.logon_time = decode_u16(b + off::logon_time);
  out.logoff_date = decode_u16(b + off::logoff_date);
  out.logoff_time = decode_u16(b + off::logoff_time);
  out.task = decode_u16(b + off::task);
  out.flags = decode_u16(b + off::flags);
  out.logon_priv = decode_u16(b + off::logon_priv);
  out.logoff_priv = decode_u16(b + off::logoff_priv);
  out.logon_keys = decode_u32(b + off::logon_keys);
  out.logoff_keys = decode_u32(b + off::logoff_keys);
  out.files_up = decode_u16(b + off::files_up);
  out.files_down = decode_u16(b + off::files_down);
  out.kb_up = decode_u16(b + off::kb_up);
  out.kb_down = decode_u16(b + off::kb_down);
  out.calls = decode_u16(b + off::calls);
  out.read = decode_u16(b + off::read);
  out.posted = decode_u16(b + off::posted);
  out.paged = decode_u16(b + off::paged);
  out.added = decode_i16(b + off::added);
}

void encode_log_record(const LogRecord& r, uint8_t* b) {
  // Clears the 14 reserved bytes from 114 on, which no line below writes.
  for (size_t i = 0; i < kLogRecordSize; ++i) b[i] = 0;
  encode_text(b + off::name, kNameWidth, r.name);
  encode_text(b + off::city, kCityWidth, r.city);
  encode_u16(b + off::logon_date, r.logon_date);
  encode_u16(b + off::logon_time, r.logon_time);
  encode_u16(b + off::logoff_date, r.logoff_date);
  encode_u16(b + off::logoff_time, r.logoff_time);
  encode_u16(b + off::task, r.task);
  encode_u16(b + off::flags, r.flags);
  encode_u16(b + off::logon_priv, r.logon_priv);
  encode_u16(b + off::logoff_priv, r.logoff_priv);
  encode_u32(b + off::logon_keys, r.logon_keys);
  encode_u32(b + off::logoff_keys, r.logoff_keys);
  encode_u16(b + off::files_up, r.files_up);
  encode_u16(b + off::files_down, r.files_down);
  encode_u16(b + off::kb_up, r.kb_up);
  encode_u16(b + off::kb_down, r.kb_down);
  encode_u16(b + off::calls, r.calls);
  encode_u16(b + off::read, r.read);
  encode_u16(b + off::posted, r.posted);
  encode_u16(b + off::paged, r.paged);
  encode_i16(b + off::added, r.added);
}

bool caller_log_per_node(const std::string& setting) {
  return setting.find('*') != std::string::npos;
}

std::string caller_log_name(const std::string& setting, int node) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(node & 0xFF));
  std::string name;
  for (char c : setting) {
    if (c == '*') {
      name += hex;
    } else {
      name.push_back(c);
    }
  }
  // Only the part after the last slash is searched for a dot: "logs.d/callers" has one in its
  // directory and still gets ".bbs".
  size_t base = name.find_last_of('/');
  base = base == std::string::npos ? 0 : base + 1;
  if (name.find('.', base) == std::string::npos) name += ".bbs";
  return name;
}

int32_t dos_day(uint16_t date) {
  // Seven bits of years since 1980, four of month, five of day: 0x5B90 is 45, 12 and 16, that is
  // 2025-12-16.
  int year = 1980 + (date >> 9);
  int month = (date >> 5) & 0xF;
  int day = date & 0x1F;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
  // The years run from 1980 to 2107, where 2100 is the only multiple of 4 that is no leap year.
  if (month == 2 && day == 29 && (year % 4 != 0 || year == 2100)) return 0;
  return day_number(year, month, day);
}

int64_t dos_seconds(uint16_t date, uint16_t time) {
  int32_t day = dos_day(date);
  int hour = time >> 11;
  int minute = (time >> 5) & 0x3F;
  int second = (time & 0x1F) * 2;
  // The bit fields can hold more than a clock shows, up to hour 31, minute 63 and second 62, so
  // each is checked.
  if (day == 0 || hour > 23 || minute > 59 || second > 59) return -1;
  return int64_t{day} * 86400 + hour * 3600 + minute * 60 + second;
}

int whole_minutes(const LogRecord& r) {
  int64_t on = dos_seconds(r.logon_date, r.logon_time);
  int64_t off = dos_seconds(r.logoff_date, r.logoff_time);
  // A bad log-off needs no test of its own: it is -1, and so less than any valid log-on.
  if (on < 0 || off < on) return -1;
  int64_t minutes = (off - on) / 60;
  // Capped at 65535, the largest value a 16-bit count can hold.
  return minutes > 0xFFFF ? 0xFFFF : static_cast<int>(minutes);
}

}  // namespace velmor
