/*
 * Checks the layout of the settings file in two complementary ways. The first test encodes a
 * record of known values and reads them back at offsets written out as numbers, so an error in the
 * offset table cannot hide by being used on both sides. The second fills both blocks with
 * arbitrary bytes and expects decoding and encoding to return them unchanged, which ties the
 * decoders to the encoders. The caller log block is not part of the image and plays no role here.
 */
#include "config/settings_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/coding.h"

namespace velmor {
namespace {

using Image = std::array<uint8_t, kSettingsFileSize>;

// Offsets in this file count from the start of the file, so a main block field lies 228 beyond its
// value in main_offset.
int32_t i32_at(const Image& img, size_t offset) { return decode_i32(&img[offset]); }
uint16_t u16_at(const Image& img, size_t offset) { return decode_u16(&img[offset]); }
std::string text_at(const Image& img, size_t offset, size_t width) {
  return std::string(decode_text(&img[offset], width));
}

// Every field holds a value of its own, so that a field stored at the wrong
// place shows at the file offsets below.
Settings distinct_settings() {
  Settings s;
  // Numbered values in the arrays show a wrong stride or start as well as a wrong place: the
  // colours run from 1000 to 1055.
  for (size_t i = 0; i < s.colours.size(); ++i) s.colours[i] = static_cast<int32_t>(1000 + i);
  set_text(s.bbsname, "BBS name");
  for (size_t i = 0; i < s.callwidth.size(); ++i) s.callwidth[i] = static_cast<int32_t>(100 + i);
  for (size_t i = 0; i < s.calloptions.size(); ++i)
    s.calloptions[i] = static_cast<int32_t>(200 + i);
  s.miscflags = 0x1234;
  s.hourslastcalls = 301;
  s.timeout = 302;
  s.lines = 303;
  s.usagelines = 304;
  for (int i = 0; i < 14; ++i) set_text(s.privname[i], "priv" + std::to_string(i));
  for (int i = 0; i < 21; ++i) set_text(s.calllabel[i], "label" + std::to_string(i));
  set_text(s.local, "local text");
  // Negative, to show that the sign survives the four bytes.
  s.basecalls = -305;
  s.basednkb = 306;
  s.baseupkb = 307;
  s.totalonfor = 308;
  s.newusers = 309;
  s.reserved = 0x5A;
  set_text(s.namemask, "name mask");
  set_text(s.citymask, "city mask");
  s.callprivilhidden = {1, 0x11};
  s.callprivilmaskeda = {2, 0x12};
  s.callprivilnolista = {3, 0x13};
  s.callerlines = 310;
  s.callprivilmaskedb = {4, 0x14};
  s.callprivilnolistb = {5, 0x15};
  s.callprivilshowrealname = {6, 0x16};
  s.lastcallers = 311;
  set_text(s.usagetitle1, "title one");
  set_text(s.usagetitle2, "title two");
  set_text(s.usagetitle3, "title three");
  s.usagedays1 = 312;
  s.usagedays2 = 313;
  s.usagedays3 = 314;
  set_text(s.usagehrs, "hours line");
  s.lastrun = {315, 316};
  s.statsfrom = {317, 318};
  s.callflags = 0x2345;
  s.repflags = 0x3456;
  s.repprivilhidden = {7, 0x17};
  s.repprivilmaskeda = {8, 0x18};
  s.repprivilnolista = {9, 0x19};
  s.repprivilmaskedb = {10, 0x1A};
  s.repprivilnolistb = {11, 0x1B};
  // A negative level beside keys with all bits set shows that the two halves are stored at full
  // width and do not disturb each other.
  s.repprivilshowrealname = {-3, 0xFFFFFFFF};
  set_text(s.newusermask, "new user mask");
  s.callprivilnewb = {-2, 0x1C};
  return s;
}

// The offset is added to the message because each failure would otherwise point at the same lines
// in this helper.
void expect_rule(const Image& img, size_t offset, int32_t level, uint32_t keys) {
  EXPECT_EQ(i32_at(img, offset), level) << "rule at " << offset;
  EXPECT_EQ(decode_u32(&img[offset + 4]), keys) << "rule at " << offset;
}

TEST(SettingsFormatTest, FieldsLieAtTheirFileOffsets) {
  Image img = encode_settings_file(distinct_settings());
  ASSERT_EQ(img.size(), 2434u);
  EXPECT_EQ(u16_at(img, 0), 224);
  EXPECT_EQ(i32_at(img, 2), 1000);
  // The last colour starts at 222 and ends at 226, where the second length word begins.
  EXPECT_EQ(i32_at(img, 2 + 4 * 55), 1055);
  EXPECT_EQ(u16_at(img, 226), 2206);

  EXPECT_EQ(text_at(img, 228, 37), "BBS name");
  EXPECT_EQ(i32_at(img, 265), 100);
  // Checking the first and last entry of an array fixes its start and its stride. Entry 21 lies at
  // 349, and its end at 353 is where calloptions starts.
  EXPECT_EQ(i32_at(img, 265 + 4 * 21), 121);
  EXPECT_EQ(i32_at(img, 353), 200);
  EXPECT_EQ(i32_at(img, 353 + 4 * 23), 223);
  EXPECT_EQ(u16_at(img, 449), 0x1234);
  EXPECT_EQ(i32_at(img, 451), 301);
  EXPECT_EQ(i32_at(img, 455), 302);
  EXPECT_EQ(i32_at(img, 459), 303);
  EXPECT_EQ(i32_at(img, 463), 304);
  EXPECT_EQ(text_at(img, 467, 41), "priv0");
  // The last of 14 names starts at 467 + 533 = 1000 and ends at 1041, the start of the labels.
  EXPECT_EQ(text_at(img, 467 + 41 * 13, 41), "priv13");
  EXPECT_EQ(text_at(img, 1041, 41), "label0");
  EXPECT_EQ(text_at(img, 1041 + 41 * 20, 41), "label20");
  EXPECT_EQ(text_at(img, 1902, 121), "local text");
  EXPECT_EQ(i32_at(img, 2023), -305);
  EXPECT_EQ(i32_at(img, 2027), 306);
  EXPECT_EQ(i32_at(img, 2031), 307);
  EXPECT_EQ(i32_at(img, 2035), 308);
  EXPECT_EQ(i32_at(img, 2039), 309);
  // A single byte, so the text after it starts at 2044.
  EXPECT_EQ(img[2043], 0x5A);
  EXPECT_EQ(text_at(img, 2044, 21), "name mask");
  EXPECT_EQ(text_at(img, 2065, 21), "city mask");
  expect_rule(img, 2086, 1, 0x11);
  expect_rule(img, 2094, 2, 0x12);
  expect_rule(img, 2102, 3, 0x13);
  EXPECT_EQ(i32_at(img, 2110), 310);
  expect_rule(img, 2114, 4, 0x14);
  expect_rule(img, 2122, 5, 0x15);
  expect_rule(img, 2130, 6, 0x16);
  EXPECT_EQ(i32_at(img, 2138), 311);
  EXPECT_EQ(text_at(img, 2142, 37), "title one");
  EXPECT_EQ(text_at(img, 2179, 37), "title two");
  EXPECT_EQ(text_at(img, 2216, 37), "title three");
  EXPECT_EQ(i32_at(img, 2253), 312);
  EXPECT_EQ(i32_at(img, 2257), 313);
  EXPECT_EQ(i32_at(img, 2261), 314);
  EXPECT_EQ(text_at(img, 2265, 72), "hours line");
  EXPECT_EQ(i32_at(img, 2337), 315);
  EXPECT_EQ(i32_at(img, 2341), 316);
  EXPECT_EQ(i32_at(img, 2345), 317);
  EXPECT_EQ(i32_at(img, 2349), 318);
  EXPECT_EQ(u16_at(img, 2353), 0x2345);
  EXPECT_EQ(u16_at(img, 2355), 0x3456);
  expect_rule(img, 2357, 7, 0x17);
  expect_rule(img, 2365, 8, 0x18);
  expect_rule(img, 2373, 9, 0x19);
  expect_rule(img, 2381, 10, 0x1A);
  expect_rule(img, 2389, 11, 0x1B);
  expect_rule(img, 2397, -3, 0xFFFFFFFF);
  EXPECT_EQ(text_at(img, 2405, 21), "new user mask");
  // 2426 plus 8 is 2434: the last rule ends exactly at the end of the file.
  expect_rule(img, 2426, -2, 0x1C);
}

// Every byte of both blocks belongs to a field, so any block decodes and
// encodes back to the same bytes, the bytes after a text's NUL included.
TEST(SettingsFormatTest, RoundTripOfTheWholeRecord) {
  ColourBlock colours;
  MainBlock main;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The product is meant to wrap, which is well defined for unsigned 32-bit arithmetic.
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
    return static_cast<uint8_t>(seed >> 16);
  };
  for (auto& b : colours) b = next();
  for (auto& b : main) b = next();

  Settings s;
  // Both decoders fill the same Settings, each its own part, so neither may disturb what the other
  // has set.
  decode_colour_block(colours, s);
  decode_main_block(main, s);
  // Not initialised: the comparison also covers whether the encoders write every byte, since one
  // left out would keep whatever was there.
  ColourBlock colours_again;
  MainBlock main_again;
  encode_colour_block(s, colours_again);
  encode_main_block(s, main_again);
  EXPECT_EQ(colours_again, colours);
  EXPECT_EQ(main_again, main);

  Image img = encode_settings_file(s);
  // Places the blocks in the whole image: the colours after the first length word, the main block
  // at 228 after the second.
  EXPECT_TRUE(std::equal(colours.begin(), colours.end(), img.begin() + 2));
  EXPECT_TRUE(std::equal(main.begin(), main.end(), img.begin() + kMainBlockOffset));
}

}  // namespace
}  // namespace velmor
