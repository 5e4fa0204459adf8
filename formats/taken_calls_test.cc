#include "formats/taken_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

TakenCalls sample() {
  TakenCalls t;
  t.since_first_run = true;
  t.by_node[1] = CallId{"Ann Smith", 41, 0x5B90, 0x0E80};
  t.by_node[255] = CallId{std::string(35, 'x'), 65535, 1, 2};
  t.kept[1] = 7;
  t.kept[3] = 4294967295u;  // an inbox entry taken in without naming its call
  t.log_last[3] = CallId{"Bobby", 3, 0x5B90, 0xB71C};
  t.logs["etc/callers.bbs"] = LogPlace{128ull * 3 + (1ull << 32), 0xDEADBEEF};
  t.logs["x"] = LogPlace{};
  return t;
}

TEST(TakenCallsTest, RoundTripAndLayout) {
  std::string bytes = encode_taken_calls(sample());
  // Head, three nodes, the logs (count, then name length, name, place and
  // CRC each), CRC.
  ASSERT_EQ(bytes.size(), 8u + 3 * 90 + 2 + (2 + 15 + 12) + (2 + 1 + 12) + 4);
  EXPECT_EQ(bytes.substr(0, 5), std::string("VLID\x03", 5));
  EXPECT_EQ(bytes[5], 1);  // kept since the first run
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(decode_u16(b + 6), 3);
  EXPECT_EQ(b[8], 1);  // node
  EXPECT_EQ(b[9], 1);  // names a call
  EXPECT_EQ(decode_text(b + 10, 36), "Ann Smith");
  EXPECT_EQ(decode_u16(b + 10 + 36), 41);  // calls, date, time
  EXPECT_EQ(decode_u16(b + 12 + 36), 0x5B90);
  EXPECT_EQ(decode_u16(b + 14 + 36), 0x0E80);
  EXPECT_EQ(decode_u32(b + 16 + 36), 7u);  // the inbox entry
  EXPECT_EQ(b[8 + 90], 3);
  EXPECT_EQ(b[9 + 90], 2);  // names a log call only
  EXPECT_EQ(decode_text(b + 8 + 90 + 48, 36), "Bobby");
  EXPECT_EQ(decode_u16(b + 8 + 90 + 48 + 40), 0xB71C);  // its log-on time
  const uint8_t* logs = b + 8 + 3 * 90;
  EXPECT_EQ(decode_u16(logs), 2);
  EXPECT_EQ(decode_u16(logs + 2), 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(logs + 4), 15), "etc/callers.bbs");
  EXPECT_EQ(decode_u32(logs + 19), 384u);  // the place, low and high
  EXPECT_EQ(decode_u32(logs + 23), 1u);
  EXPECT_EQ(decode_u32(logs + 27), 0xDEADBEEFu);
  auto back = decode_taken_calls(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->since_first_run);
  EXPECT_EQ(back->by_node, sample().by_node);
  EXPECT_EQ(back->kept, sample().kept);
  EXPECT_EQ(back->log_last, sample().log_last);
  EXPECT_EQ(back->logs, sample().logs);
  EXPECT_EQ(decode_taken_calls(encode_taken_calls(TakenCalls{}))->by_node.size(), 0u);
}

// Files of the earlier layouts (no inbox entries; no logs) are still read.
TEST(TakenCallsTest, FirstLayoutIsRead) {
  std::string v1("VLID\x01\x01\x01\x00", 8);
  v1 += '\x02';
  std::string name(36, '\0');
  name.replace(0, 3, "Bob");
  v1 += name + std::string("\x05\x00\x90\x5B\x80\x0E", 6);
  uint8_t crc[4];
  encode_u32(crc, crc32(reinterpret_cast<const uint8_t*>(v1.data()), v1.size()));
  v1.append(reinterpret_cast<const char*>(crc), 4);
  auto back = decode_taken_calls(v1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->by_node.at(2), (CallId{"Bob", 5, 0x5B90, 0x0E80}));
  EXPECT_TRUE(back->kept.empty());
}

// Any damage makes the file unbelievable: the intake then looks in the
// callers lists instead of trusting a wrong record.
TEST(TakenCallsTest, DamagedBytesAreRefused) {
  std::string good = encode_taken_calls(sample());
  std::string flipped = good;
  flipped[20] ^= 1;
  std::string node_zero = encode_taken_calls(TakenCalls{});
  std::string longer_count = good;
  longer_count[6] = 4;
  std::string more_logs = good;
  more_logs[8 + 3 * 90] = 3;
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 1), good + "x",
                                 flipped, longer_count, more_logs,
                                 std::string("VLID\x04") + good.substr(5)}) {
    EXPECT_FALSE(decode_taken_calls(bad)) << bad.size();
  }
  EXPECT_TRUE(decode_taken_calls(node_zero));
}

}  // namespace
}  // namespace velmor
