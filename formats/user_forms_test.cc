/*
 * Checks the padded form from both sides: a record built at the padded offsets must decode to the
 * same field values through the classic layout, and the form must be told correctly from the
 * length byte or the file size.
 */
#include "formats/user_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/coding.h"

namespace velmor {
namespace {

// A padded record with every field the reports read.
std::vector<uint8_t> padded_record() {
  namespace pad = padded_offset;
  std::vector<uint8_t> r(kPaddedUserSize, 0xEE);  // filler that must not leak through
  encode_text(&r[pad::name], 36, "Jane Sysop");
  encode_text(&r[pad::city], 36, "Springfield");
  encode_text(&r[pad::alias], 21, "Jay");
  encode_u16(&r[pad::calls], 321);
  r[pad::userflags] = 0x10;
  encode_i16(&r[pad::priv], 10);
  r[pad::lenunits] = 23;
  encode_u16(&r[pad::onfor], 45);
  // Years since 1980 lie above bit 9, the month above bit 5 and the day below: 46, 12 and 16 make
  // 16 December 2026.
  encode_u16(&r[pad::date], static_cast<uint16_t>((46 << 9) | (12 << 5) | 16));
  // The hour starts at bit 11 and the minute at bit 5; the low five bits, the seconds, stay 0.
  encode_u16(&r[pad::time], static_cast<uint16_t>((23 << 11) | (50 << 5)));
  encode_u32(&r[pad::keys], 0x401);
  encode_u32(&r[pad::tupkb], 3000);
  encode_u32(&r[pad::tdnkb], 1000);
  encode_u32(&r[pad::dnkb], 77);
  return r;
}

TEST(UserFormsTest, PaddedRecordBecomesClassic) {
  auto r = padded_record();
  MaxUser u;
  decode_padded_user(r.data(), u);
  EXPECT_STREQ(u.name, "Jane Sysop");
  EXPECT_STREQ(u.city, "Springfield");
  EXPECT_STREQ(u.alias, "Jay");
  EXPECT_EQ(u.calls, 321);
  EXPECT_TRUE(u.hidden());
  EXPECT_EQ(u.priv, 10);
  EXPECT_EQ(u.onfor, 45);
  EXPECT_EQ(u.hour(), 23);
  EXPECT_EQ(u.minute(), 50);
  EXPECT_EQ(u.mday(), 16);
  EXPECT_EQ(u.keys, 0x401u);
  EXPECT_EQ(u.tupkb, 3000u);
  EXPECT_EQ(u.tdnkb, 1000u);
  EXPECT_EQ(u.dnkb, 77u);
  // Bytes without a classic counterpart are zero, not the padded filler.
  EXPECT_EQ(u.raw[100], 0);
  EXPECT_EQ(u.raw[230], 0);
  EXPECT_EQ(u.raw[user_offset::line], 0);
}

TEST(UserFormsTest, FormsAreToldByTheLengthByte) {
  struct Case {
    int at161, at163;
    size_t size;
    UserForm form;
  } cases[] = {
      {23, 0, 460, UserForm::kPacked},  {12, 0, 240, UserForm::kPacked},
      {0, 23, 468, UserForm::kPadded},  {23, 23, 468, UserForm::kPacked},
      {0, 23, 162, UserForm::kPacked},  // too short to hold the padded byte
      {0, 0, 0, UserForm::kPacked},
  };
  for (const auto& c : cases) {
    // The buffer is 468 bytes in every case, so only the size passed in limits what may be looked
    // at. In the 162-byte case the 23 at 163 is really there, and the test fails if it is read.
    std::vector<uint8_t> first(468, 0);
    first[161] = static_cast<uint8_t>(c.at161);
    first[163] = static_cast<uint8_t>(c.at163);
    EXPECT_EQ(user_file_form(first.data(), c.size), c.form) << c.at161 << "/" << c.at163;
  }
  EXPECT_EQ(last_user_form(468), UserForm::kPadded);
  // 460 is a whole packed 3.x record, 8 bytes short of the padded one; only exactly 468 counts as
  // padded.
  EXPECT_EQ(last_user_form(460), UserForm::kPacked);
  EXPECT_EQ(last_user_form(240), UserForm::kPacked);
}

}  // namespace
}  // namespace velmor
