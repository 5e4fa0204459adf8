#include "intake/call_store.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

CallStore sample() {
  CallStore c;
  c.node = 7;
  c.list_at = 3 * kCallerRecordSize;
  for (size_t i = 0; i < c.record.size(); ++i) c.record[i] = static_cast<uint8_t>(i * 7);
  c.totalonfor = 123456;
  c.newusers = 42;
  c.sort = true;
  return c;
}

TEST(CallJournalTest, RoundTrip) {
  std::string bytes = encode_call_journal(sample(), true, false);
  ASSERT_EQ(bytes.size(), 264u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("VLCJ\x01", 5));
  auto j = decode_call_journal(bytes);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->node, 7);
  EXPECT_EQ(j->list_at, 3 * kCallerRecordSize);
  EXPECT_EQ(j->record, sample().record);
  EXPECT_EQ(j->totalonfor, 123456u);
  EXPECT_EQ(j->newusers, 42u);
  EXPECT_TRUE(j->usage);
  EXPECT_FALSE(j->last_callers);
  EXPECT_TRUE(j->sort);
}

// A journal cut short or damaged was never a commitment: it is refused and
// the call is taken in afresh.
TEST(CallJournalTest, DamagedBytesAreRefused) {
  std::string good = encode_call_journal(sample(), false, true);
  std::string flipped = good;
  flipped[100] ^= 0x40;
  CallStore bad_node = sample();
  bad_node.node = 0;
  CallStore bad_place = sample();
  bad_place.list_at = 100;  // not a whole record
  for (const std::string& bad :
       {good.substr(0, 263), good + "x", flipped, encode_call_journal(bad_node, false, false),
        encode_call_journal(bad_place, false, false)})
    EXPECT_FALSE(decode_call_journal(bad));
}

}  // namespace
}  // namespace velmor
