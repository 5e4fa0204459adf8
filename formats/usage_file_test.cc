/*
 * Pins the upper-case hex in usage file names, and the byte order and place of one minute counter
 * through encode and decode.
 */
#include "formats/usage_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmor {
namespace {

TEST(UsageFileTest, NamesAndImageLayout) {
  EXPECT_EQ(usage_file_name(1), "USAGE01.DAT");
  EXPECT_EQ(usage_file_name(10), "USAGE0A.DAT");
  EXPECT_EQ(usage_file_name(16), "USAGE10.DAT");
  EXPECT_EQ(usage_file_name(255), "USAGEFF.DAT");
  UsageImage img{};
  img[2].inuse = 1;
  img[2].minutes[23] = 0x01020304;
  std::vector<uint8_t> bytes(kUsageFileSize);
  encode_usage_image(img, bytes.data());
  EXPECT_EQ(bytes[2 * 97], 1);
  // Slot 2 begins at 194, so hour 23 fills 287 to 290, low byte first.
  EXPECT_EQ(bytes[2 * 97 + 1 + 4 * 23], 0x04);
  EXPECT_EQ(bytes[2 * 97 + 4 + 4 * 23], 0x01);
  UsageImage back{};
  decode_usage_image(bytes.data(), back);
  EXPECT_EQ(back[2].minutes[23], 0x01020304);
}

}  // namespace
}  // namespace velmor
