#include "intake/call_store.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

CallStore sample() {
  CallStore c;
  c.node = 7;
  c.list = CallList::kYesterday;
  c.list_at = 3 * kCallerRecordSize;
  for (size_t i = 0; i < c.record.size(); ++i) c.record[i] = static_cast<uint8_t>(i * 7);
  c.totalonfor = 123456;
  c.newusers = 42;
  c.sort = true;
  return c;
}

TEST(CallJournalTest, RoundTrip) {
  std::string bytes = encode_call_journal(sample(), true, false);
  ASSERT_EQ(bytes.size(), 265u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("VLCJ\x02", 5));
  EXPECT_EQ(bytes[6], 1);  // yesterday's list
  auto j = decode_call_journal(bytes);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->node, 7);
  EXPECT_EQ(j->list, CallList::kYesterday);
  EXPECT_EQ(j->list_at, 3 * kCallerRecordSize);
  EXPECT_EQ(j->record, sample().record);
  EXPECT_EQ(j->totalonfor, 123456u);
  EXPECT_EQ(j->newusers, 42u);
  EXPECT_TRUE(j->usage);
  EXPECT_FALSE(j->last_callers);
  EXPECT_TRUE(j->sort);

  // A journal of the first layout (a run of an older program cut short)
  // names today's list.
  std::string v1 = bytes.substr(0, 6) + bytes.substr(7, bytes.size() - 11);
  v1[4] = 1;
  uint8_t crc[4];
  encode_u32(crc, crc32(reinterpret_cast<const uint8_t*>(v1.data()), v1.size()));
  v1.append(reinterpret_cast<const char*>(crc), 4);
  auto old = decode_call_journal(v1);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->list, CallList::kToday);
  EXPECT_EQ(old->node, 7);
  EXPECT_EQ(old->record, sample().record);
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
  CallStore bad_list = sample();
  bad_list.list = static_cast<CallList>(3);
  for (const std::string& bad :
       {good.substr(0, 264), good + "x", flipped, encode_call_journal(bad_node, false, false),
        encode_call_journal(bad_place, false, false), encode_call_journal(bad_list, false, false)})
    EXPECT_FALSE(decode_call_journal(bad));
}

}  // namespace
}  // namespace velmor
