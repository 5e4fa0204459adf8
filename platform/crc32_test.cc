#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>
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

// Eight bytes a step give what one byte a step gives, whatever the length
// and the pieces.
TEST(Crc32Test, EveryLengthAgreesWithTheBytewiseRule) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37 + 11);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t n = 0; n <= bytes.size(); ++n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= b[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    ASSERT_EQ(crc32(b, n), c ^ 0xFFFFFFFFu) << n;
    ASSERT_EQ(crc32_more(crc32(b, n / 3), b + n / 3, n - n / 3), c ^ 0xFFFFFFFFu) << n;
  }
}

}  // namespace
}  // namespace velmor
