#include "formats/taken_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"

namespace velmor {
namespace {

TakenCalls sample() {
  TakenCalls t;
  t.since_first_run = true;
  t.by_node[1] = CallId{"Ann Smith", 41, 0x5B90, 0x0E80};
  t.by_node[255] = CallId{std::string(35, 'x'), 65535, 1, 2};
  return t;
}

TEST(TakenCallsTest, RoundTripAndLayout) {
  std::string bytes = encode_taken_calls(sample());
  ASSERT_EQ(bytes.size(), 8u + 2 * 43 + 4);
  EXPECT_EQ(bytes.substr(0, 5), std::string("VLID\x01", 5));
  EXPECT_EQ(bytes[5], 1);  // kept since the first run
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(decode_u16(b + 6), 2);
  EXPECT_EQ(b[8], 1);                     // node
  EXPECT_EQ(decode_text(b + 9, 36), "Ann Smith");
  EXPECT_EQ(decode_u16(b + 9 + 36), 41);  // calls, date, time
  EXPECT_EQ(decode_u16(b + 11 + 36), 0x5B90);
  EXPECT_EQ(decode_u16(b + 13 + 36), 0x0E80);
  auto back = decode_taken_calls(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->since_first_run);
  EXPECT_EQ(back->by_node, sample().by_node);
  EXPECT_EQ(decode_taken_calls(encode_taken_calls(TakenCalls{}))->by_node.size(), 0u);
}

// Any damage makes the file unbelievable: the intake then looks in the
// callers lists instead of trusting a wrong record.
TEST(TakenCallsTest, DamagedBytesAreRefused) {
  std::string good = encode_taken_calls(sample());
  std::string flipped = good;
  flipped[20] ^= 1;
  std::string node_zero = encode_taken_calls(TakenCalls{});
  std::string longer_count = good;
  longer_count[6] = 3;
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 1), good + "x",
                                 flipped, longer_count, std::string("VLID\x02") + good.substr(5)}) {
    EXPECT_FALSE(decode_taken_calls(bad)) << bad.size();
  }
  EXPECT_TRUE(decode_taken_calls(node_zero));
}

}  // namespace
}  // namespace velmor
