/*
 * Checks the inbox entry byte by byte, then the reading of several entries in a row. One sample
 * call feeds both tests: the first encodes it, looks at fixed offsets and decodes it again, the
 * second joins, cuts and damages encoded entries and counts what decode_inbox still returns.
 */
#include "formats/call_inbox.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"

namespace velmor {
namespace {

KeptCall sample(uint32_t number) {
  KeptCall c;
  c.node = 10;
  c.number = number;
  c.kept_at = {day_number(2026, 12, 16), 3600};
  c.baud = 33600;
  c.local = true;
  // Each record byte holds its own index, so byte 24 + 5 of the entry being 5 shows that the
  // record starts at 24.
  for (size_t i = 0; i < c.record.size(); ++i) c.record[i] = static_cast<uint8_t>(i);
  return c;
}

TEST(CallInboxTest, RoundTripAndLayout) {
  EXPECT_EQ(inbox_file_name(10), "INBOX0A.DAT");
  EXPECT_EQ(inbox_file_name(255), "INBOXFF.DAT");
  std::string bytes = encode_kept_call(sample(3));
  ASSERT_EQ(bytes.size(), 268u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(bytes.substr(0, 6), std::string("VLKC\x01\x01", 6));
  EXPECT_EQ(decode_u16(b + 6), 10);
  EXPECT_EQ(decode_u32(b + 8), 3u);
  EXPECT_EQ(decode_i32(b + 12), day_number(2026, 12, 16));
  EXPECT_EQ(decode_i32(b + 16), 3600);
  EXPECT_EQ(decode_u32(b + 20), 33600u);
  EXPECT_EQ(b[24 + 5], 5);  // the record
  auto back = decode_kept_call(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 10);
  EXPECT_EQ(back->number, 3u);
  EXPECT_EQ(back->kept_at.secs, 3600);
  EXPECT_EQ(back->baud, 33600u);
  EXPECT_TRUE(back->local);
  EXPECT_EQ(back->record, sample(3).record);
}

// Entries are read up to the first that does not check: what a crash cut
// short at the end, or any damage, ends the inbox there.
TEST(CallInboxTest, ReadUpToTheFirstEntryThatDoesNotCheck) {
  std::string two = encode_kept_call(sample(1)) + encode_kept_call(sample(2));
  std::string flipped = two;
  // Byte 100 of the second entry lies in its record, so only the checksum can notice the flipped
  // bit; the first entry still counts.
  flipped[268 + 100] ^= 1;
  std::string node_zero = encode_kept_call(sample(1));
  // The checksum is not made anew, so it already refuses this entry, and the two good ones behind
  // it are not reached.
  node_zero[6] = 0;
  struct Case {
    std::string bytes;
    size_t entries;
  } cases[] = {
      {"", 0},
      {two, 2},
      {two + encode_kept_call(sample(3)).substr(0, 267), 2},
      {flipped, 1},
      {node_zero + two, 0},
      {std::string(300, '\0'), 0},
  };
  for (const auto& c : cases) {
    // Starts at a wrong value to show that decode_inbox sets it even when it finds no entry.
    size_t whole = 99;
    auto calls = decode_inbox(c.bytes, whole);
    EXPECT_EQ(calls.size(), c.entries) << c.bytes.size();
    EXPECT_EQ(whole, c.entries * kInboxEntrySize);
  }
}

}  // namespace
}  // namespace velmor
