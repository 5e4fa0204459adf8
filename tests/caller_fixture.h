// Small helpers for the caller tests: users built from a few fields, caller
// list files made of them, and the messages of an activity log.
#ifndef VELMOR_TESTS_CALLER_FIXTURE_H_
#define VELMOR_TESTS_CALLER_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings_format.h"
#include "formats/caller_log.h"
#include "formats/max_user.h"
#include "formats/usage_file.h"
#include "platform/coding.h"

namespace velmor::test {

inline uint16_t dos_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
inline uint16_t dos_time(int hour, int minute, int second = 0) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

struct UserSpec {
  std::string name = "Ann Smith";
  std::string alias;
  std::string city = "Springfield";
  int year = 2026, month = 12, day = 16, hour = 10, minute = 0, second = 0;
  int onfor = 10;
  uint32_t dnkb = 0, tdnkb = 0, tupkb = 0;
  uint32_t baud = 0;
  int line = 0;
  int calls = 5;
  int priv = 2;
  uint32_t keys = 0;
  uint8_t userflags = 0;
};

// The last-user record of a call as the BBS leaves it at log-off.
inline UserSpec call_on(const char* name, int year, int month, int day, int hour, int minute,
                        int onfor, int calls) {
  UserSpec u;
  u.name = name;
  u.year = year;
  u.month = month;
  u.day = day;
  u.hour = hour;
  u.minute = minute;
  u.onfor = onfor;
  u.calls = calls;
  return u;
}

inline MaxUser make_user(const UserSpec& shape) {
  MaxUser u;
  for (size_t i = 0; i < u.raw.size(); ++i) u.raw[i] = static_cast<uint8_t>(0xA0 + i % 7);
  std::strncpy(u.name, shape.name.c_str(), kNameWidth);
  std::strncpy(u.alias, shape.alias.c_str(), kAliasWidth);
  std::strncpy(u.city, shape.city.c_str(), kCityWidth);
  // The raw texts must not look like the fields, or encode keeps them.
  u.raw[0] = u.raw[36] = u.raw[72] = 0xFF;
  u.date = dos_date(shape.year, shape.month, shape.day);
  u.time = dos_time(shape.hour, shape.minute, shape.second);
  u.onfor = static_cast<uint16_t>(shape.onfor);
  u.dnkb = shape.dnkb;
  u.tdnkb = shape.tdnkb;
  u.tupkb = shape.tupkb;
  u.baud = shape.baud;
  u.line = static_cast<uint8_t>(shape.line);
  u.calls = static_cast<uint16_t>(shape.calls);
  u.priv = static_cast<int16_t>(shape.priv);
  u.keys = shape.keys;
  u.userflags = shape.userflags;
  u.lenunits = 12;
  return u;
}

inline std::string encode_user(const MaxUser& u) {
  std::string bytes(kMaxUserSize, '\0');
  encode_max_user(u, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

inline MaxUser decode_user(const std::string& bytes, size_t index = 0) {
  MaxUser u;
  decode_max_user(reinterpret_cast<const uint8_t*>(bytes.data()) + index * kMaxUserSize, u);
  return u;
}

// The records of a caller list file, decoded.
inline std::vector<MaxUser> decode_list(const std::string& bytes) {
  std::vector<MaxUser> out;
  for (size_t i = 0; i + kMaxUserSize <= bytes.size(); i += kMaxUserSize)
    out.push_back(decode_user(bytes, i / kMaxUserSize));
  return out;
}

inline std::vector<std::string> names_of(const std::vector<MaxUser>& users) {
  std::vector<std::string> out;
  for (const auto& u : users) out.emplace_back(u.name);
  return out;
}

// A usage file's bytes as its image; all zero when they are not a whole file.
inline UsageImage usage_image_of(const std::string& bytes) {
  UsageImage image{};
  if (bytes.size() >= kUsageFileSize)
    decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
  return image;
}

// A 32-bit field of the main block of a settings file's bytes.
inline uint32_t main_u32(const std::string& cfg, size_t offset) {
  return decode_u32(reinterpret_cast<const uint8_t*>(cfg.data()) + kMainBlockOffset + offset);
}

// A record of the BBS's caller log: who called on which node (task), from
// when to when (DOS date and time words), with the caller's number of calls.
inline std::string log_call(const std::string& name, int task, uint16_t on_date,
                            uint16_t on_time, uint16_t off_date, uint16_t off_time, int calls,
                            int kb_down = 0) {
  LogRecord r;
  std::strncpy(r.name, name.c_str(), kNameWidth);
  std::strncpy(r.city, "Logtown", kCityWidth);
  r.logon_date = on_date;
  r.logon_time = on_time;
  r.logoff_date = off_date;
  r.logoff_time = off_time;
  r.task = static_cast<uint16_t>(task);
  r.flags = 0x8000;
  r.logon_priv = r.logoff_priv = 30;
  r.calls = static_cast<uint16_t>(calls);
  r.kb_down = static_cast<uint16_t>(kb_down);
  std::string bytes(kLogRecordSize, '\0');
  encode_log_record(r, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_CALLER_FIXTURE_H_
