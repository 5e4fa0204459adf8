/*
 * Checks record_usage through the usage file it leaves on disk and the text it logs. Tests put a
 * usage file in place or leave it missing, record calls, and then compare the decoded slots, the
 * raw bytes or the log with what is expected. Usage file names are relative, so the fixture's
 * change to a temporary directory is what keeps them apart from real ones. Reading the log closes
 * it, so that comes after the last recorded call.
 */
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "intake/usage_record.h"
#include "base/activity_log.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

class RecordUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    log_open(dir_.file("log.txt"), kLogTag, 9, kLogMarks);
  }
  void TearDown() override { test::reset_process_state(); }

  UsageImage image(int node = 1) {
    std::string bytes = test::read_file(usage_file_name(node));
    // A wrong size fails the test but does not stop it; the image then stays all zero, as decoding
    // needs the full length.
    EXPECT_EQ(bytes.size(), kUsageFileSize);
    UsageImage out{};
    if (bytes.size() == kUsageFileSize)
      decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), out);
    return out;
  }
  void write_image(const UsageImage& img, int node = 1) {
    std::vector<uint8_t> bytes(kUsageFileSize);
    encode_usage_image(img, bytes.data());
    test::write_file(usage_file_name(node), std::string(bytes.begin(), bytes.end()));
  }
  // The log so far; closing it ends the line left open.
  std::string log() {
    log_close();
    // Drops the date, time and tag from a line's head but keeps its first character, the mark, so
    // that expected texts begin like "?|".
    static const std::regex head(R"((.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM  )");
    return std::regex_replace(test::read_file(dir_.file("log.txt")), head, "$1|");
  }

  test::ScopedTempDir dir_;
  // Declared after dir_, whose path it is built from: members are constructed in this order and
  // destroyed in reverse.
  test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(RecordUsageTest, SpreadsMinutesOverTheHours) {
  struct Case {
    int start_day, hour, minute, minutes;
    std::vector<std::tuple<int, int, int>> added;  // slot, hour, minutes
  } cases[] = {
      {1, 10, 40, 90, {{1, 10, 20}, {1, 11, 60}, {1, 12, 10}}},
      {2, 23, 50, 30, {{2, 23, 10}, {1, 0, 20}}},
      {1, 14, 0, 60, {{1, 14, 60}}},
      {1, 23, 30, 30, {{1, 23, 30}}},  // ends at midnight: nothing goes to slot 0
      {1, 23, 30, 60, {{1, 23, 30}}},  // past today's midnight: slot 0 is tomorrow
      {3, 22, 0, 180, {{3, 22, 60}, {3, 23, 60}, {2, 0, 60}}},  // a late call
      {90, 23, 0, 120, {{90, 23, 60}, {89, 0, 60}}},
      {91, 23, 0, 120, {{90, 0, 60}}},  // its first hour lies before the file
  };
  for (const auto& c : cases) {
    write_image(new_usage_image());
    record_usage(c.start_day, c.hour, c.minute, c.minutes, 1);
    UsageImage expected = new_usage_image();
    for (auto [slot, hour, minutes] : c.added) expected[slot].minutes[hour] += minutes;
    UsageImage got = image();
    // All slots are compared, so minutes put in a wrong day or hour fail as well as missing ones.
    for (size_t d = 0; d < kUsageSlots; ++d) {
      EXPECT_EQ(got[d].inuse, expected[d].inuse);
      EXPECT_EQ(got[d].minutes, expected[d].minutes) << c.hour << ":" << c.minute << " slot " << d;
    }
  }
}

TEST_F(RecordUsageTest, WholeDay) {
  write_image(new_usage_image());
  record_usage(1, 0, 0, 1440, 1);
  for (int h = 0; h < 24; ++h) EXPECT_EQ(image()[1].minutes[h], 60);
}

TEST_F(RecordUsageTest, LogLineOfACallOverMidnight) {
  UsageImage img = new_usage_image();
  // The 5 already there shows that the log gives the count before the share is added:
  // Hr[23,5]+=10.
  img[2].minutes[23] = 5;
  write_image(img);
  record_usage(2, 23, 50, 30, 1);
  EXPECT_EQ(log(), " |On at 23:50 for 30 mins Day[2] Hr[23,5]+=10 Day[1] Hr[0,0]+=20\r\n");
}

TEST_F(RecordUsageTest, FirstCallCreatesTheFile) {
  // Node 10 appears as 0A in the file name, and a missing file logs no "On at" piece.
  record_usage(1, 10, 0, 15, 10);
  ASSERT_TRUE(test::exists("USAGE0A.DAT"));
  UsageImage got = image(10);
  EXPECT_EQ(got[0].inuse, 1);
  EXPECT_EQ(got[1].inuse, 1);
  EXPECT_EQ(got[2].inuse, 0);
  EXPECT_EQ(got[1].minutes[10], 15);
  EXPECT_EQ(log(), " | Day[1] Hr[10,0]+=15\r\n");
}

TEST_F(RecordUsageTest, NothingRecordedForBadLengths) {
  UsageImage img = new_usage_image();
  img[1].minutes[3] = 7;
  write_image(img);
  std::string before = test::read_file("USAGE01.DAT");
  record_usage(1, 3, 0, 0, 1);
  record_usage(1, 3, 0, 1441, 1);
  // The length is logged as unsigned, so -1 reads 4294967295, which is 2^32 - 1.
  record_usage(1, 3, 0, -1, 1);
  EXPECT_EQ(test::read_file("USAGE01.DAT"), before);
  EXPECT_EQ(log(),
            "?|Online for zero mins? (usage not recorded)\r\n"
            "?|Error, online for 1441 mins? (usage not recorded)\r\n"
            "?|Error, online for 4294967295 mins? (usage not recorded)\r\n");
}

TEST_F(RecordUsageTest, ShortFileIsReset) {
  // Filled with 7s so that old bytes carried into the new image would show in the counts.
  test::write_file("USAGE01.DAT", std::string(100, '\x07'));
  record_usage(1, 14, 0, 60, 1);
  UsageImage expected = new_usage_image();
  expected[1].minutes[14] = 60;
  UsageImage got = image();
  for (size_t d = 0; d < kUsageSlots; ++d) EXPECT_EQ(got[d].minutes, expected[d].minutes);
  EXPECT_NE(log().find("?|Error usage file size is 100, expecting 8827, resetting!"), std::string::npos);
}


}  // namespace
}  // namespace velmor
