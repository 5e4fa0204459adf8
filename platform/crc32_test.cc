#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmor {
namespace {

TEST(Crc32Test, KnownValues) {
  auto of = [](std::string_view s) {
    return crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(of(""), 0u);
  EXPECT_EQ(of("123456789"), 0xCBF43926u);  // the standard check value
  EXPECT_NE(of("velmor"), of("velmos"));
  // In pieces, as a file read in blocks.
  const auto* b = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc32_more(crc32_more(crc32_more(0, b, 0), b, 4), b + 4, 5), 0xCBF43926u);
}

}  // namespace
}  // namespace velmor
