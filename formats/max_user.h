// The Maximus user record as read from the user files and the last-user
// file: 240 bytes from the start of a record, little-endian. A caller record
// is the same record with the node (142) and the speed (186) written in.
// Bytes that no field covers are kept as they came.
#ifndef VELMOR_FORMATS_MAX_USER_H_
#define VELMOR_FORMATS_MAX_USER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/name_rules.h"

namespace velmor {

inline constexpr size_t kMaxUserSize = 240;

namespace user_offset {
inline constexpr size_t name = 0;        // 36 bytes
inline constexpr size_t city = 36;       // 36 bytes
inline constexpr size_t alias = 72;      // 21 bytes
inline constexpr size_t calls = 128;     // u16
inline constexpr size_t userflags = 135; // u8, bit 4: hide from lists
inline constexpr size_t priv = 140;      // i16
inline constexpr size_t line = 142;      // u8, caller records only
inline constexpr size_t lenunits = 161;  // u8, record length / 20 (0: 180)
inline constexpr size_t onfor = 162;     // u16
inline constexpr size_t baud = 186;      // u32, caller records only
inline constexpr size_t date = 192;      // u16, DOS date
inline constexpr size_t time = 194;      // u16, DOS time
inline constexpr size_t keys = 196;      // u32
inline constexpr size_t tupkb = 202;     // u32
inline constexpr size_t tdnkb = 206;     // u32
inline constexpr size_t dnkb = 210;      // u32
}  // namespace user_offset

inline constexpr size_t kNameWidth = 36;
inline constexpr size_t kCityWidth = 36;
inline constexpr size_t kAliasWidth = 21;
inline constexpr uint8_t kHideFlag = 0x10;

struct MaxUser {
  std::array<uint8_t, kMaxUserSize> raw{};  // the record as it came
  // Texts up to their NUL or their whole field, always NUL-terminated here.
  char name[kNameWidth + 1]{};
  char city[kCityWidth + 1]{};
  char alias[kAliasWidth + 1]{};
  uint16_t calls = 0;
  uint8_t userflags = 0;
  int16_t priv = 0;
  uint8_t line = 0;
  uint8_t lenunits = 0;
  uint16_t onfor = 0;
  uint32_t baud = 0;
  uint16_t date = 0;  // bits 0-4 day, 5-8 month, 9-15 year - 1980
  uint16_t time = 0;  // bits 0-4 seconds / 2, 5-10 minute, 11-15 hour
  uint32_t keys = 0;
  uint32_t tupkb = 0;
  uint32_t tdnkb = 0;
  uint32_t dnkb = 0;

  int hour() const { return time >> 11; }
  int minute() const { return (time >> 5) & 0x3F; }
  int mday() const { return date & 0x1F; }
  bool hidden() const { return (userflags & kHideFlag) != 0; }
};

// A caller list entry has the user record's layout.
using CallerRecord = MaxUser;

// The speed of a caller record whose call no last-user file named (one the
// BBS's caller log alone brought): not known, shown as nothing. 0 is a
// local log-on.
inline constexpr uint32_t kUnknownBaud = 0xFFFFFFFF;

// Decodes 240 bytes.
void decode_max_user(const uint8_t* bytes, MaxUser& out);
// Encodes into 240 bytes: the record as it came with every field written
// over it (a text only when it differs from what the bytes hold).
void encode_max_user(const MaxUser& user, uint8_t* bytes);

// What the listing rules look at of the record; views into it.
UserFacts user_facts(const MaxUser& user);

}  // namespace velmor

#endif  // VELMOR_FORMATS_MAX_USER_H_
