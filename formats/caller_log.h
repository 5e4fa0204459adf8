// The BBS's own caller log ("File Callers" in max.ctl, callers.bbs): one
// 128-byte record appended at the end of every call whose caller logged on,
// with the log-on and log-off moments, the node and what the call moved. The
// BBS only appends to it; the sysop may empty or move it.
//
// Layout, little-endian: name (36), city (36), log-on date and time words,
// log-off date and time words, task (u16), flags (u16), privilege at log-on
// and log-off (u16 each), keys at log-on and log-off (u32 each), files up and
// down, kb up and down, calls, messages read and posted, pages (u16 each),
// minutes added (i16), 14 reserved bytes.
#ifndef VELMOR_FORMATS_CALLER_LOG_H_
#define VELMOR_FORMATS_CALLER_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/max_user.h"

namespace velmor {

inline constexpr size_t kLogRecordSize = 128;

namespace log_offset {
inline constexpr size_t name = 0;          // 36 bytes
inline constexpr size_t city = 36;         // 36 bytes
inline constexpr size_t logon_date = 72;   // u16, DOS date
inline constexpr size_t logon_time = 74;   // u16, DOS time
inline constexpr size_t logoff_date = 76;  // u16
inline constexpr size_t logoff_time = 78;  // u16
inline constexpr size_t task = 80;         // u16
inline constexpr size_t flags = 82;        // u16
inline constexpr size_t logon_priv = 84;   // u16
inline constexpr size_t logoff_priv = 86;  // u16
inline constexpr size_t logon_keys = 88;   // u32
inline constexpr size_t logoff_keys = 92;  // u32
inline constexpr size_t files_up = 96;     // u16
inline constexpr size_t files_down = 98;   // u16
inline constexpr size_t kb_up = 100;       // u16
inline constexpr size_t kb_down = 102;     // u16
inline constexpr size_t calls = 104;       // u16
inline constexpr size_t read = 106;        // u16
inline constexpr size_t posted = 108;      // u16
inline constexpr size_t paged = 110;       // u16
inline constexpr size_t added = 112;       // i16
}  // namespace log_offset

struct LogRecord {
  char name[kNameWidth + 1]{};  // the alias when the BBS runs with aliases
  char city[kCityWidth + 1]{};
  uint16_t logon_date = 0;
  uint16_t logon_time = 0;
  uint16_t logoff_date = 0;
  uint16_t logoff_time = 0;
  uint16_t task = 0;
  uint16_t flags = 0;
  uint16_t logon_priv = 0;
  uint16_t logoff_priv = 0;
  uint32_t logon_keys = 0;
  uint32_t logoff_keys = 0;
  uint16_t files_up = 0;
  uint16_t files_down = 0;
  uint16_t kb_up = 0;
  uint16_t kb_down = 0;
  uint16_t calls = 0;
  uint16_t read = 0;
  uint16_t posted = 0;
  uint16_t paged = 0;
  int16_t added = 0;
};

void decode_log_record(const uint8_t* bytes, LogRecord& out);   // 128 bytes
void encode_log_record(const LogRecord& record, uint8_t* bytes);

// The file a "callerlog" setting names for `node`, as the BBS reads its
// own setting: a '*' stands for the node as two lower-case hex digits, and
// ".bbs" is added when the file name has no extension.
std::string caller_log_name(const std::string& setting, int node);
// Whether the setting names one log per node.
bool caller_log_per_node(const std::string& setting);

// The day number (clock.h) of a DOS date word; 0 when it is no date.
int32_t dos_day(uint16_t date);
// A DOS date and time word as one count of seconds (day number x 86400 plus
// the time of day); -1 when the date is no date or the time no time.
int64_t dos_seconds(uint16_t date, uint16_t time);

// The whole minutes from log-on to log-off, as the BBS counts a call's
// length; none (-1) when either moment is no moment or the log-off comes
// first.
int whole_minutes(const LogRecord& record);

}  // namespace velmor

#endif  // VELMOR_FORMATS_CALLER_LOG_H_
