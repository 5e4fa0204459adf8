#include "intake/usage_record.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <tuple>
#include <vector>

#include "base/activity_log.h"
#include "formats/usage_file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

class SpreadMinutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    log_open(dir_.file("log.txt"), kLogTag, 9, kLogMarks);
  }
  void TearDown() override { test::reset_process_state(); }

  // The shares given, as (days before today, hour) -> minutes.
  using Shares = std::map<std::pair<int, int>, int>;
  Shares spread(int days_ago, int hour, int minute, int minutes, bool log_pieces = false) {
    Shares out;
    spread_minutes(
        kToday - days_ago, hour, minute, minutes, kToday,
        [&](int32_t day, int h, int32_t share) {
          int& cell = out[{static_cast<int>(kToday - day), h}];
          int32_t before = cell;
          cell += share;
          return before + held_;
        },
        log_pieces);
    return out;
  }
  // The log so far; closing it ends the line left open.
  std::string log() {
    log_close();
    static const std::regex head(R"((.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM  )");
    return std::regex_replace(test::read_file(dir_.file("log.txt")), head, "$1|");
  }

  static constexpr int32_t kToday = 740000;
  int32_t held_ = 0;
  test::ScopedTempDir dir_;
};

TEST_F(SpreadMinutesTest, SpreadsMinutesOverTheHours) {
  struct Case {
    int days_ago, hour, minute, minutes;
    Shares shares;
  } cases[] = {
      {0, 10, 40, 90, {{{0, 10}, 20}, {{0, 11}, 60}, {{0, 12}, 10}}},
      {1, 23, 50, 30, {{{1, 23}, 10}, {{0, 0}, 20}}},
      {0, 14, 0, 60, {{{0, 14}, 60}}},
      {0, 23, 30, 30, {{{0, 23}, 30}}},  // ends at midnight: nothing for tomorrow
      {0, 23, 30, 60, {{{0, 23}, 30}}},  // past today's midnight: tomorrow holds nothing
      {2, 22, 0, 180, {{{2, 22}, 60}, {{2, 23}, 60}, {{1, 0}, 60}}},  // a late call
      {120, 23, 0, 120, {{{120, 23}, 60}, {{119, 0}, 60}}},  // older than the usage files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_EQ(spread(c.days_ago, c.hour, c.minute, c.minutes), c.shares);
  }
}

// A damaged record's time word can say 24:63: no hour gets minutes it did
// not have, none gets a share below 0.
TEST_F(SpreadMinutesTest, TimeThatIsNoTimeGivesNothing) {
  for (auto [hour, minute] : {std::pair{24, 0}, std::pair{10, 60}, std::pair{31, 63}})
    EXPECT_EQ(spread(0, hour, minute, 30), Shares{}) << hour << ":" << minute;
}

TEST_F(SpreadMinutesTest, WholeDay) {
  Shares shares = spread(0, 0, 0, 1440);
  ASSERT_EQ(shares.size(), 24u);
  for (const auto& [at, minutes] : shares) EXPECT_EQ(minutes, 60) << at.second;
}

// The pieces of the log line: the day's slot in today's usage file, each
// hour with what it held before.
TEST_F(SpreadMinutesTest, LogPiecesOfACallOverMidnight) {
  held_ = 5;
  log_new(" On at 23:50 for 30 mins");
  spread(1, 23, 50, 30, true);
  EXPECT_EQ(log(), " |On at 23:50 for 30 mins Day[2] Hr[23,5]+=10 Day[1] Hr[0,5]+=20\r\n");
}

}  // namespace
}  // namespace velmor
