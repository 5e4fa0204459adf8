/*
 * Checks the record layout, the length of a call and the naming of the log file. One sample record
 * serves the first two: it is encoded and read at literal offsets, so that a changed offset
 * constant shows, and its times are then altered one by one for whole_minutes.
 */
#include "formats/caller_log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"
#include "platform/coding.h"

namespace velmor {
namespace {

LogRecord sample() {
  LogRecord r;
  std::snprintf(r.name, sizeof r.name, "Bobby");
  std::snprintf(r.city, sizeof r.city, "Springfield");
  r.logon_date = 0x5B90;
  r.logon_time = 0xB71C;   // 22:56:56
  r.logoff_date = 0x5B90;
  r.logoff_time = 0xB750;  // 22:58:32
  r.task = 3;
  r.flags = 0x8001;
  r.logon_priv = 20;
  r.logoff_priv = 100;
  // The bytes of the two key words all differ, so a swapped byte order or swapped fields would
  // show.
  r.logon_keys = 0x01020304;
  r.logoff_keys = 0x05060708;
  r.files_up = 1;
  r.files_down = 2;
  r.kb_up = 300;
  r.kb_down = 400;
  r.calls = 3;
  r.read = 5;
  r.posted = 6;
  r.paged = 7;
  // Negative, to show that this field keeps its sign.
  r.added = -8;
  return r;
}

TEST(CallerLogTest, FieldsLieAtTheirOffsetsAndComeBack) {
  uint8_t b[kLogRecordSize];
  encode_log_record(sample(), b);
  EXPECT_EQ(decode_text(b, 36), "Bobby");
  EXPECT_EQ(decode_text(b + 36, 36), "Springfield");
  EXPECT_EQ(decode_u16(b + 72), 0x5B90);
  EXPECT_EQ(decode_u16(b + 74), 0xB71C);
  EXPECT_EQ(decode_u16(b + 78), 0xB750);
  EXPECT_EQ(decode_u16(b + 80), 3);
  EXPECT_EQ(decode_u16(b + 82), 0x8001);
  EXPECT_EQ(decode_u16(b + 86), 100);
  EXPECT_EQ(decode_u32(b + 88), 0x01020304u);
  EXPECT_EQ(decode_u32(b + 92), 0x05060708u);
  EXPECT_EQ(decode_u16(b + 102), 400);
  EXPECT_EQ(decode_u16(b + 104), 3);
  EXPECT_EQ(decode_i16(b + 112), -8);
  // The buffer was not initialised, so these zeros come from the encoder.
  for (size_t i = 114; i < kLogRecordSize; ++i) EXPECT_EQ(b[i], 0) << i;

  LogRecord back;
  decode_log_record(b, back);
  uint8_t again[kLogRecordSize];
  encode_log_record(back, again);
  // Comparing bytes covers all fields at once: none is zero in the sample, so one that decoding
  // left out would come back as 0 and differ.
  EXPECT_EQ(std::string(b, b + sizeof b), std::string(again, again + sizeof again));

  // A name that fills its field without a NUL is read up to the field's end.
  for (size_t i = 0; i < 36; ++i) b[i] = 'n';
  decode_log_record(b, back);
  EXPECT_EQ(std::string(back.name), std::string(36, 'n'));
}

// The BBS's own count of a call's length: whole minutes between log-on and
// log-off (96 seconds are 1).
TEST(CallerLogTest, WholeMinutesFromLogOnToLogOff) {
  EXPECT_EQ(whole_minutes(sample()), 1);
  LogRecord midnight = sample();
  midnight.logoff_date = 0x5B91;
  midnight.logoff_time = 0x0280;  // 00:20:00 the next day
  // From 22:56:56 to 00:20:00 is 1 hour, 23 minutes and 4 seconds; the 4 seconds are dropped.
  EXPECT_EQ(whole_minutes(midnight), 83);
  LogRecord backwards = sample();
  backwards.logoff_time = 0x0000;
  EXPECT_EQ(whole_minutes(backwards), -1);
  LogRecord no_date = sample();
  no_date.logon_date = 0;
  EXPECT_EQ(whole_minutes(no_date), -1);
  EXPECT_EQ(dos_day(0x5B90), day_number(2025, 12, 16));
  // Clearing the low five bits leaves a valid year and month with day 0.
  EXPECT_EQ(dos_day(0x5B90 & ~0x1F), 0);  // day 0
}

TEST(CallerLogTest, FileNamesAsTheBbsReadsItsSetting) {
  // Covers the added extension, a dot that belongs to the directory only, and the node in
  // lower-case hex: 26 becomes "1a", 255 "ff".
  const struct {
    const char* setting;
    int node;
    const char* name;
  } cases[] = {
      {"etc/callers", 1, "etc/callers.bbs"},
      {"etc/callers.log", 1, "etc/callers.log"},
      {"etc/call*", 1, "etc/call01.bbs"},
      {"etc/call*", 26, "etc/call1a.bbs"},
      {"logs.d/callers", 2, "logs.d/callers.bbs"},
      {"/var/max/c*.dat", 255, "/var/max/cff.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(caller_log_name(c.setting, c.node), c.name) << c.setting;
  EXPECT_TRUE(caller_log_per_node("etc/call*"));
  EXPECT_FALSE(caller_log_per_node("etc/callers"));
}

}  // namespace
}  // namespace velmor
