#include "reports/usage_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "config/settings.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"

namespace velmor::test {
namespace {

// Whether the log holds a line with the message's mark and text.
bool logged(const std::string& log, const std::string& message) {
  std::istringstream in(log);
  // getline strips only the "\n", so the "\r" of the log's line ending stays and has to be part of
  // the suffix. What stands between the mark and the text is not compared.
  std::string text = " " + message.substr(1) + "\r";
  for (std::string line; std::getline(in, line);) {
    if (line.size() > text.size() && line[0] == message[0] &&
        line.compare(line.size() - text.size(), text.size(), text) == 0)
      return true;
  }
  return false;
}

class UsageTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_state();
    settings().lines = 1;
  }
  void TearDown() override { reset_process_state(); }

  std::string log_of(const std::function<void()>& work) {
    // Removing the old log keeps a line from an earlier call from satisfying a later check.
    std::remove(dir_.file("test.log").c_str());
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
    work();
    log_close();
    return read_file(dir_.file("test.log"));
  }

  ScopedTempDir dir_;
  // Must follow dir_: its initialiser uses dir_.path(), and members are destroyed in reverse
  // order, so cwd_ goes first.
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(UsageTableTest, SumsEachNodeAndTheSystemOverTheDaysTaken) {
  settings().lines = 2;
  write_usage_days(1, {at_hours({{0, 10}}), at_hours({{0, 20}}), at_hours({{0, 40}})});
  write_usage_days(2, {at_hours({{0, 1}, {23, 5}})});
  EXPECT_EQ(gather_usage(2), 2);
  const UsageTable& t = usage_table();
  EXPECT_EQ(t.sums[1][0], 30);  // today and yesterday only
  EXPECT_EQ(t.sums[2][0], 1);
  EXPECT_EQ(t.sums[2][23], 5);
  EXPECT_EQ(t.sums[0][0], 31);
  EXPECT_EQ(t.sums[0][23], 5);
  EXPECT_EQ(t.sums[3][0], 0);

  EXPECT_EQ(gather_usage(90), 3);
  EXPECT_EQ(usage_table().sums[0][0], 71);  // cleared before each gathering

  // A node above `lines` that has a usage file still counts.
  settings().lines = 1;
  gather_usage(90);
  EXPECT_EQ(usage_table().sums[2][23], 5);
  EXPECT_EQ(usage_table().sums[0][0], 71);
}

// Nodes 1 to `lines`, then each node above with a usage file, whatever
// gap lies between: node 10 of nodes 1, 2 and 10 is in the system's sums.
TEST_F(UsageTableTest, NodesAboveLinesWithAUsageFileAreAdded) {
  struct Case {
    int lines;
    std::vector<int> nodes;
  } cases[] = {{3, {1, 2, 3, 10}}, {0, {1, 2, 10}}, {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove(e.path());
    write_usage_days(1, {at_hours({{9, 10}})});
    write_usage_days(2, {at_hours({{9, 20}})});
    write_usage_days(10, {at_hours({{9, 40}}), at_hours({{9, 1}})});
    settings().lines = c.lines;
    EXPECT_EQ(usage_nodes(), c.nodes);
    EXPECT_EQ(gather_usage(7), 2);
    EXPECT_EQ(usage_table().sums[10][9], 41);
    EXPECT_EQ(usage_table().sums[0][9], 71);
  }
}

TEST_F(UsageTableTest, DaysEndAtTheFirstSlotNotInUseOrAtTheEndOfTheFile) {
  UsageImage image = new_usage_image();
  for (size_t d = 1; d <= 5; ++d) {
    // Slots 4 and 5 are in use again, but the gathering stops at slot 3, so the count is 2 and not
    // 4.
    image[d].inuse = d == 3 ? 0 : 1;
    image[d].minutes[0] = 1;
  }
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
  write_file(usage_file_name(1), bytes);
  EXPECT_EQ(gather_usage(7), 2);
  EXPECT_EQ(usage_table().sums[1][0], 2);

  // Slots 0 and 1 whole, slot 2 cut short: one day.
  image[3].inuse = 1;
  encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
  write_file(usage_file_name(1), bytes.substr(0, 2 * kUsageDaySize + 50));
  EXPECT_EQ(gather_usage(7), 1);
  EXPECT_EQ(usage_table().sums[1][0], 1);

  write_file(usage_file_name(1), bytes.substr(0, 100));
  EXPECT_EQ(gather_usage(7), 0);
}

TEST_F(UsageTableTest, PeaksAreTheBusiestDayScaledToThePeriod) {
  // Node 3 has the most days (3), so every peak is scaled by 3. The
  // system's busiest day in hour 0 is day 1 with 10 + 45 = 55 minutes.
  settings().lines = 3;
  write_usage_days(1, {at_hours({{0, 10}}), at_hours({{0, 50}})});
  write_usage_days(2, {at_hours({{0, 45}})});
  write_usage_days(3, {every_hour(0), every_hour(0), at_hours({{7, 4}})});
  EXPECT_EQ(gather_usage(7), 3);
  const UsageTable& t = usage_table();
  EXPECT_EQ(t.peaks[1][0], 150);
  EXPECT_EQ(t.peaks[2][0], 135);
  // The system's peak comes from one shared day, (10 + 45) x 3 = 165, not from adding the nodes'
  // own peaks, 150 + 135 = 285.
  EXPECT_EQ(t.peaks[0][0], 165);
  EXPECT_EQ(t.peaks[3][7], 12);
  EXPECT_EQ(t.peaks[0][7], 12);
  EXPECT_EQ(t.peaks[1][7], 0);
}

TEST_F(UsageTableTest, DamagedMinutesStopAtTheLimits) {
  settings().lines = 2;
  write_usage_days(1, {at_hours({{0, INT_MAX}, {1, INT_MIN}})});
  write_usage_days(2, {at_hours({{0, INT_MAX}, {1, INT_MIN}})});
  EXPECT_EQ(gather_usage(7), 1);
  // Each node's value fits 32 bits; only the system's 64-bit sum passes the limit and is cut when
  // stored.
  EXPECT_EQ(usage_table().sums[0][0], INT_MAX);
  EXPECT_EQ(usage_table().sums[0][1], INT_MIN);
}

TEST_F(UsageTableTest, MissingFileIsCreatedAndCountsToday) {
  settings().lines = 2;
  write_usage_days(2, {every_hour(1), every_hour(1)});
  std::string log = log_of([] { EXPECT_EQ(gather_usage(7), 2); });
  EXPECT_TRUE(logged(log, "?Usage file doesn't exist, creating it. [USAGE01.DAT]")) << log;
  ASSERT_TRUE(exists("USAGE01.DAT"));
  EXPECT_EQ(read_file("USAGE01.DAT").size(), kUsageFileSize);

  log = log_of([] { gather_usage(7); });
  EXPECT_EQ(log.find("doesn't exist"), std::string::npos) << log;
}

TEST_F(UsageTableTest, KeptFilesAreReadOnceAndUnopenableOnesTriedEachTime) {
  settings().lines = 2;
  write_usage_days(1, {every_hour(2), every_hour(3)});
  ASSERT_TRUE(std::filesystem::create_directory("USAGE02.DAT"));  // can be neither opened nor created
  {
    UsageFilesKept kept;
    EXPECT_EQ(gather_usage(1), 1);
    EXPECT_EQ(usage_table().sums[0][5], 2);
    write_usage_days(1, {every_hour(50)});  // not seen: the first reading stands
    // The whole file was kept although one day was asked for, so a longer period can still be
    // summed from it: 2 + 3 = 5, with a peak of 3 x 2 = 6.
    std::string log = log_of([] { EXPECT_EQ(gather_usage(7), 2); });
    EXPECT_EQ(usage_table().sums[1][5], 5);
    EXPECT_EQ(usage_table().peaks[1][5], 6);
    EXPECT_TRUE(logged(log, "!Error opening usage file for node 2, [USAGE02.DAT].")) << log;
  }
  EXPECT_EQ(gather_usage(7), 1);  // read afresh once nothing is kept
  EXPECT_EQ(usage_table().sums[1][5], 50);
}

TEST_F(UsageTableTest, KeptGatheringIsGivenAgainWhole) {
  settings().lines = 1;
  write_usage_days(1, {every_hour(2), every_hour(3)});
  UsageFilesKept kept;
  EXPECT_EQ(gather_usage(7), 2);
  UsageTable first = usage_table();
  // A graph clears the peak marks it draws; the next one needs them.
  usage_table().peaks[1].fill(0);
  // A gathering of another length overwrites the shared table, so the next call for 7 days has to
  // bring back sums as well as peaks from the kept copy.
  EXPECT_EQ(gather_usage(1), 1);
  EXPECT_EQ(usage_table().sums[1][0], 2);
  EXPECT_EQ(gather_usage(7), 2);
  EXPECT_EQ(usage_table().sums, first.sums);
  EXPECT_EQ(usage_table().peaks, first.peaks);
}

TEST_F(UsageTableTest, LinesAboveWhatTheTableHoldsAreCut) {
  struct Case {
    int lines, nodes;
    bool logged;
  } cases[] = {{300, 255, true}, {255, 255, false}, {0, 0, false}, {-4, 0, false}};
  for (const Case& c : cases) {
    settings().lines = c.lines;
    int nodes = -1;
    std::string log = log_of([&] { nodes = static_cast<int>(usage_nodes_logged().size()); });
    EXPECT_EQ(nodes, c.nodes) << c.lines;
    EXPECT_EQ(logged(log, "?Lines 300 above 255, using 255"), c.logged) << log;
  }

  // Node 255 is read; a file for a node beyond it is not.
  settings().lines = 300;
  write_usage_days(255, {every_hour(2)});
  write_usage_days(256, {every_hour(3), every_hour(3)});
  EXPECT_EQ(gather_usage(7), 1);
  EXPECT_EQ(usage_table().sums[255][0], 2);
  EXPECT_EQ(usage_table().sums[0][0], 2);
}

}  // namespace
}  // namespace velmor::test
