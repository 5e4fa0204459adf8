/*
 * Checks that a 240-byte Maximus user record decodes into MaxUser and encodes back without losing
 * a byte, and that names are cut and calls ordered as the lists need. The record tests share one
 * path: fill a byte buffer, decode it, perhaps change some fields, encode into a second buffer and
 * look at the bytes. That second buffer starts uninitialised, so the encoder has to write the
 * whole record itself.
 */
#include "formats/max_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/caller_list.h"
#include "tests/caller_fixture.h"

namespace velmor {
namespace {

using test::dos_date;
using test::dos_time;

TEST(MaxUserTest, FieldsSitAtTheirOffsets) {
  uint8_t b[kMaxUserSize] = {};
  std::memcpy(b + 0, "Ann", 4);
  std::memcpy(b + 36, "Town", 5);
  std::memcpy(b + 72, "Al", 3);
  b[128] = 0x34, b[129] = 0x12;                      // calls
  b[135] = 0x10;                                      // userflags
  b[140] = 0xFE, b[141] = 0xFF;                       // priv -2
  b[142] = 7;                                         // line
  b[161] = 12;                                        // lenunits
  b[162] = 0x2C, b[163] = 0x01;                       // onfor 300
  b[186] = 0x40, b[187] = 0x38;                       // baud 14400
  // 0x1E89 is 9 April 1995: the low five bits give 9, the next four give 4 and the top seven give
  // 15, counted from 1980.
  b[192] = 0x89, b[193] = 0x1E;                       // date
  // 0x5140 is 10:10, since 0x5140 >> 11 is 10 and 0x28A & 0x3F is 10 as well.
  b[194] = 0x40, b[195] = 0x51;                       // time
  b[196] = 0x01, b[197] = 0x04;                       // keys 1 and C
  // Byte 213 is the top byte of dnkb, so 0x80000003 comes out only when all four bytes are read,
  // low byte first.
  b[202] = 1, b[206] = 2, b[210] = 3, b[213] = 0x80;  // tupkb, tdnkb, dnkb
  MaxUser u;
  decode_max_user(b, u);
  EXPECT_STREQ(u.name, "Ann");
  EXPECT_STREQ(u.city, "Town");
  EXPECT_STREQ(u.alias, "Al");
  EXPECT_EQ(u.calls, 0x1234);
  EXPECT_TRUE(u.hidden());
  EXPECT_EQ(u.priv, -2);
  EXPECT_EQ(u.line, 7);
  EXPECT_EQ(u.lenunits, 12);
  EXPECT_EQ(u.onfor, 300);
  EXPECT_EQ(u.baud, 14400u);
  EXPECT_EQ(u.date, 0x1E89);
  EXPECT_EQ(u.mday(), 9);
  EXPECT_EQ(u.time, 0x5140);
  EXPECT_EQ(u.hour(), 10);
  EXPECT_EQ(u.minute(), 10);
  EXPECT_EQ(u.keys, 0x401u);
  EXPECT_EQ(u.tupkb, 1u);
  EXPECT_EQ(u.tdnkb, 2u);
  EXPECT_EQ(u.dnkb, 0x80000003u);

  uint8_t again[kMaxUserSize];
  encode_max_user(u, again);
  EXPECT_EQ(0, std::memcmp(b, again, kMaxUserSize));
}

TEST(MaxUserTest, BytesNoFieldCoversSurviveARoundTrip) {
  uint8_t b[kMaxUserSize];
  // In this pattern only byte 219 is zero, so city and alias have no NUL within their width. The
  // name ends at byte 1 with leftover bytes behind it, and those must come back too because the
  // text is unchanged.
  for (size_t i = 0; i < kMaxUserSize; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  b[0] = 'Z', b[1] = 0;
  MaxUser u;
  decode_max_user(b, u);
  u.onfor = 5;
  u.line = 2;
  u.baud = 2400;
  uint8_t out[kMaxUserSize];
  encode_max_user(u, out);
  for (size_t i = 0; i < kMaxUserSize; ++i) {
    // The bytes of line, onfor and baud, the three fields changed above.
    bool written = i == 142 || (i >= 162 && i < 164) || (i >= 186 && i < 190);
    if (!written) {
      EXPECT_EQ(out[i], b[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(out[142], 2);
  EXPECT_EQ(out[162], 5);
}

// Maximus may fill a text field to its last byte; the text ends at the
// field's end and never runs into the next field.
TEST(MaxUserTest, TextWithoutNulIsReadUpToItsWidth) {
  uint8_t b[kMaxUserSize];
  std::memset(b, 'x', sizeof b);
  std::memset(b + 0, 'N', 36);
  std::memset(b + 36, 'C', 36);
  std::memset(b + 72, 'A', 21);
  MaxUser u;
  decode_max_user(b, u);
  EXPECT_EQ(std::string(u.name), std::string(36, 'N'));
  EXPECT_EQ(std::string(u.city), std::string(36, 'C'));
  EXPECT_EQ(std::string(u.alias), std::string(21, 'A'));
  EXPECT_EQ(cut_name(u.alias), std::string(20, 'A'));

  // Written back unchanged: the full-width text is not cut to make room for
  // a NUL.
  uint8_t out[kMaxUserSize];
  encode_max_user(u, out);
  EXPECT_EQ(0, std::memcmp(b, out, kMaxUserSize));
}

TEST(MaxUserTest, ChangedTextIsWrittenWithItsNul) {
  MaxUser u = test::make_user({});
  std::strcpy(u.name, "Bo");
  uint8_t out[kMaxUserSize];
  encode_max_user(u, out);
  EXPECT_EQ(0, std::memcmp(out, "Bo\0\0", 4));
  // The rest of the field must be zero, not just the byte after the text.
  for (size_t i = 2; i < 36; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(MaxUserTest, CutNameKeepsTwentyCharacters) {
  EXPECT_EQ(cut_name("Abcdefghijklmnopqrstuvwxy"), "Abcdefghijklmnopqrst");
  EXPECT_EQ(cut_name("Short"), "Short");
}

TEST(MaxUserTest, DateWordOrdersBeforeTimeWord) {
  MaxUser late_1999, early_2000;
  // The date words are 10143 and 10273, the time words 48992 and 0: comparing times first would
  // put the later call before the earlier one.
  late_1999.date = dos_date(1999, 12, 31);
  late_1999.time = dos_time(23, 59);
  early_2000.date = dos_date(2000, 1, 1);
  early_2000.time = dos_time(0, 0);
  EXPECT_LT(compare_call_times(late_1999, early_2000), 0);
  EXPECT_GT(compare_call_times(early_2000, late_1999), 0);
}

}  // namespace
}  // namespace velmor
