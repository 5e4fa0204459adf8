#include "intake/call_store.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

std::string record(uint8_t seed) {
  std::string r(kCallerRecordSize, '\0');
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>(i * seed);
  return r;
}

CallJournal sample() {
  CallJournal j;
  j.lists[0].at = 2 * kCallerRecordSize;
  j.lists[0].records = record(3) + record(5);
  j.lists[1].at = 3 * kCallerRecordSize;
  j.lists[1].records = record(7);
  j.lists[1].sort = true;
  j.images = {{"USAGE07.DAT", std::string(8827, '\x07')}, {"velmor.ids", "VLID"},
              {"lastcall.dat", ""}};
  j.totalonfor = 123456;
  j.newusers = 42;
  j.boot = "boot";
  return j;
}

TEST(CallJournalTest, RoundTrip) {
  std::string bytes = encode_call_journal(sample());
  // Head, three records, three files with their names and lengths, CRC.
  ASSERT_EQ(bytes.size(), 33u + 4 + 3 * kCallerRecordSize + (1 + 11 + 4 + 8827) +
                              (1 + 10 + 4 + 4) + (1 + 12 + 4) + 4);
  EXPECT_EQ(bytes.substr(0, 6), std::string("VLCJ\x04\x08", 6));
  auto j = decode_call_journal(bytes);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->lists, sample().lists);
  EXPECT_EQ(j->images, sample().images);
  EXPECT_EQ(j->boot, "boot");
  EXPECT_TRUE(j->staged.empty());
  EXPECT_FALSE(j->applied);
  EXPECT_EQ(j->totalonfor, 123456u);
  EXPECT_EQ(j->newusers, 42u);
}

// A journal of one call that an older program wrote (version 2, and 1
// without the list byte) is finished as such a unit: its files were staged
// beside theirs, flushed.
TEST(CallJournalTest, OneCallJournalsOfOlderPrograms) {
  std::string rec = record(7);
  std::string v2 = std::string("VLCJ\x02\x05\x01", 7);  // usage staged, sort; yesterday's
  uint8_t fields[14];
  encode_u16(fields, 7);
  encode_u32(fields + 2, 3 * kCallerRecordSize);
  encode_u32(fields + 6, 123456);
  encode_u32(fields + 10, 42);
  v2.append(reinterpret_cast<const char*>(fields), sizeof fields);
  v2 += rec;
  auto with_crc = [](std::string bytes) {
    uint8_t crc[4];
    encode_u32(crc, crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return bytes.append(reinterpret_cast<const char*>(crc), 4);
  };
  auto j = decode_call_journal(with_crc(v2));
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->lists[0].records.empty());
  EXPECT_EQ(j->lists[1].at, 3 * kCallerRecordSize);
  EXPECT_EQ(j->lists[1].records, rec);
  EXPECT_TRUE(j->lists[1].sort);
  EXPECT_EQ(j->staged, (std::vector<std::string>{"USAGE07.DAT", "velmor.ids"}));
  EXPECT_TRUE(j->images.empty());
  EXPECT_EQ(j->totalonfor, 123456u);

  std::string v1 = v2.substr(0, 6) + v2.substr(7);
  v1[4] = 1;
  auto old = decode_call_journal(with_crc(v1));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->lists[0].records, rec);
  EXPECT_TRUE(old->lists[1].records.empty());
}

// A journal cut short or damaged was never a commitment: it is refused and
// the calls are taken in afresh.
TEST(CallJournalTest, DamagedBytesAreRefused) {
  std::string good = encode_call_journal(sample());
  std::string flipped = good;
  flipped[100] ^= 0x40;
  CallJournal elsewhere = sample();
  elsewhere.images[0].name = "../USAGE07.DAT";  // a journal names files of its folder only
  CallJournal bad_place = sample();
  bad_place.lists[1].at = 100;  // not a whole record
  for (const std::string& bad : {good.substr(0, good.size() - 1), good + "x", good + "A", flipped,
                                 encode_call_journal(elsewhere), encode_call_journal(bad_place)})
    EXPECT_FALSE(decode_call_journal(bad));
}

}  // namespace
}  // namespace velmor
