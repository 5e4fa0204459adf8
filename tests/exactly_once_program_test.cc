// Every call exactly once, seen from outside: the built program over faked
// days with the faults that used to lose a call or count it twice: a write
// that fails, a clock that goes back, a run days after the call, a
// last-user file that nobody replaces, and the statistics period of the
// first run of a day.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "formats/usage_file.h"
#include "platform/coding.h"
#include "tests/caller_fixture.h"
#include "tests/earlier_files_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

test::UserSpec call(const char* name, int month, int day, int hour, int minute, int onfor,
                    int calls) {
  return test::call_on(name, 2026, month, day, hour, minute, onfor, calls);
}

class ExactlyOnceTest : public ::testing::Test {
 protected:
  static test::RunOptions options(int64_t file_limit, const std::vector<std::string>& env) {
    test::RunOptions o;
    o.file_limit = file_limit;
    o.env = env;
    return o;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void log_off(const test::UserSpec& u) {
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
  }
  test::RunResult run(const std::string& when, const std::string& letters = "-",
                      int64_t file_limit = -1, const std::vector<std::string>& env = {},
                      const std::string& last = "LASTUS01.BBS") {
    return test::run_program_at(when, dir_.path(),
                                {letters, last, "USER.BBS", "./", "/n1", "/flog.txt", "/l9"},
                                options(file_limit, env));
  }
  Names list(const char* name) const {
    if (!test::exists(file(name))) return {};
    return test::names_of(test::decode_list(test::read_file(file(name))));
  }
  UsageImage usage() const {
    std::string bytes = test::read_file(file(usage_file_name(1)));
    UsageImage image{};
    if (bytes.size() >= kUsageFileSize)
      decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
    return image;
  }
  uint32_t stored_u32(size_t main_offset) const {
    std::string cfg = test::read_file(file("velmor.cfg"));
    return decode_u32(reinterpret_cast<const uint8_t*>(cfg.data()) + kMainBlockOffset +
                      main_offset);
  }
  // Log messages written since the previous call.
  std::vector<std::string> new_log() {
    auto all = test::log_messages(test::read_file(file("log.txt")));
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  static size_t count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  size_t seen_ = 0;
  test::BbsDir dir_;
};

// A disk that fills up at any size (a file-size limit, as a quota or a
// full disk would): the run says so and ends with 1 (the store could not
// take the call in: nothing was written) or 3 (a file written from it
// failed), however often it is tried. The first run after the fault has
// the call once, in every file.
TEST_F(ExactlyOnceTest, FullDiskNeverLosesACallNorCountsItTwice) {
  log_off(call("Ann", 12, 16, 10, 0, 20, 7));
  ASSERT_EQ(run("2026-12-16 10:30:00").exit_code, 0);
  const struct {
    const char* name;
    int64_t limit;
  } cases[] = {{"Bob", 0}, {"Cy", 240}, {"Dee", 4096}, {"Eve", 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const int64_t limit = c.limit;
    log_off(call(c.name, 12, 16, 11, 0, 20, 3));
    uint32_t onfor_before = stored_u32(main_offset::totalonfor);
    Names before = list(kTodayFile);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = run("2026-12-16 11:30:00", "_", limit);
      if (r.exit_code == 0) continue;  // the limit was not reached
      EXPECT_TRUE(r.exit_code == 1 || r.exit_code == 3) << r.exit_code;
      EXPECT_NE(r.err.find("! "), std::string::npos) << r.err;
    }
    ASSERT_EQ(run("2026-12-16 11:31:00").exit_code, 0);
    Names names = list(kTodayFile);
    ASSERT_EQ(names.size(), before.size() + 1);
    EXPECT_EQ(names.back(), c.name);
    EXPECT_EQ(stored_u32(main_offset::totalonfor), onfor_before + 20);
  }
  EXPECT_EQ(usage()[1].minutes[11], 4 * 20);
  auto log = new_log();
  for (const auto& c : cases) EXPECT_EQ(count(log, std::string("Added user ") + c.name), 1u);
}

// The version before the store left a call committed to its journal but
// not yet in the files (a run killed after the commit): the first run with
// the store takes the folder over with the call in it, once.
TEST_F(ExactlyOnceTest, EarlierVersionsCallCutShortIsTakenOverOnce) {
  log_off(call("Ann", 12, 16, 10, 0, 20, 7));
  ASSERT_EQ(run("2026-12-16 10:30:00").exit_code, 0);
  // The folder as the earlier version left it: Ann in the lists, and Bob's
  // call in its journal only, with its record of the calls taken in.
  std::string ann = test::read_file(file(kTodayFile));
  test::remove_all_but(dir_.path(), {"velmor.ctl", "velmor.cfg", "LASTUS01.BBS", "USAGE01.DAT",
                                     kTodayFile, kLastCallersFile, "log.txt"});
  test::UserSpec bob_shape = call("Bob", 12, 16, 11, 0, 25, 3);
  log_off(bob_shape);
  MaxUser bob = test::make_user(bob_shape);
  bob.line = 1;
  test::EarlierUnitSpec unit;
  unit.today_at = static_cast<uint32_t>(kCallerRecordSize);
  unit.today = test::encode_user(bob);
  unit.totalonfor = stored_u32(main_offset::totalonfor) + 25;
  unit.newusers = stored_u32(main_offset::newusers);
  EarlierIds ids;
  ids.by_node[1] = test::earlier_id_of(test::make_user(bob_shape));
  unit.images = {{kEarlierIdsFile, test::earlier_ids(ids)}};
  test::write_file(file(kEarlierJournal), test::earlier_journal({{test::earlier_unit(unit), 'P'}}));

  for (int again = 0; again < 2; ++again) EXPECT_EQ(run("2026-12-16 11:31:00", "T").exit_code, 0);
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob"}));
  EXPECT_EQ(stored_u32(main_offset::totalonfor), unit.totalonfor);
  EXPECT_FALSE(test::exists(file(kEarlierJournal)));
  auto log = new_log();
  EXPECT_EQ(count(log, "Added user Bob"), 0u);
  EXPECT_EQ(count(log, ":Last caller already taken in."), 2u);  // each run says so
}

// The night daylight saving time ends: a user who logs on at 01:30 EDT and
// again at 01:30 EST on the same node makes two calls with the same name,
// date and time words; only the number of calls tells them apart.
TEST_F(ExactlyOnceTest, ClockGoingBackKeepsBothCalls) {
  const std::vector<std::string> zone = {"TZ=America/New_York"};
  // Maximus counts the day's minutes: 10, then 25 in all.
  log_off(call("Ann", 10, 29, 1, 30, 10, 41));
  ASSERT_EQ(run("1995-10-29 01:45:00", "_", -1, zone).exit_code, 0);
  log_off(call("Ann", 10, 29, 1, 30, 25, 42));
  ASSERT_EQ(run("1995-10-29 02:50:00", "_", -1, zone).exit_code, 0);
  ASSERT_EQ(run("1995-10-29 02:55:00", "_", -1, zone).exit_code, 0);
  auto today = test::decode_list(test::read_file(file(kTodayFile)));
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0].calls, 41);
  EXPECT_EQ(today[1].calls, 42);
  EXPECT_EQ(today[1].onfor, 15);
  EXPECT_EQ(usage()[1].minutes[1], 25);
}

// The system is down for three days; the node's last caller logged on the
// day after the last run, and the first run that sees the call is three
// days later. It is taken in once, says so, and its minutes go to its own
// day; its day's list is gone, so it is in none (today's is not its day).
// Then nobody calls the node for a week: the same last-user file adds
// nobody, run after run, day after day.
TEST_F(ExactlyOnceTest, LateCallIsTakenInOnceAndAStaleFileAddsNobody) {
  log_off(call("Ann", 12, 16, 9, 0, 30, 7));
  ASSERT_EQ(run("2026-12-16 09:40:00").exit_code, 0);
  log_off(call("Bob", 12, 17, 10, 0, 45, 3));
  new_log();
  ASSERT_EQ(run("2026-12-20 09:00:00").exit_code, 0);
  auto log = new_log();
  EXPECT_EQ(count(log, "?Taking in a call that logged on 17/12/2026 at 10:00, 3 days ago."), 1u);
  EXPECT_EQ(count(log, "Added user Bob"), 1u);
  EXPECT_EQ(count(log, "already taken in"), 0u);
  EXPECT_EQ(count(log, "?The call of Bob logged on before yesterday: it is in no day's list."), 1u);
  // Yesterday's list is the 19th's: nobody called.
  EXPECT_EQ(list(kTodayFile), Names{});
  EXPECT_EQ(list(kYesterdayFile), Names{});
  UsageImage image = usage();
  EXPECT_EQ(image[4].minutes[10], 45);  // the 17th: three days before the 20th
  EXPECT_EQ(image[5].minutes[9], 30);   // the 16th
  for (size_t slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(image[slot].inuse, 1) << slot;
    for (int32_t m : image[slot].minutes) EXPECT_EQ(m, 0) << slot;
  }
  uint32_t onfor = stored_u32(main_offset::totalonfor);

  for (int day = 20; day <= 27; ++day) {
    for (const char* time : {"08:00:00", "20:00:00"}) {
      std::string when = "2026-12-" + std::to_string(day) + " " + time;
      SCOPED_TRACE(when);
      ASSERT_EQ(run(when, "TY").exit_code, 0);
      EXPECT_EQ(list(kTodayFile), Names{});
    }
  }
  EXPECT_EQ(count(new_log(), "Added user"), 0u);
  EXPECT_EQ(stored_u32(main_offset::totalonfor), onfor);
  for (const auto& day : usage())
    EXPECT_EQ(std::count(day.minutes.begin(), day.minutes.end(), 45), day.minutes[10] == 45 ? 1 : 0);
}

// The statistics are averaged over the days up to the run that writes them,
// whatever runs came between and whatever the first run of a day stores.
TEST_F(ExactlyOnceTest, StatisticsPeriodEndsAtThisRun) {
  auto users = [&](int calls) {
    std::string bytes = test::encode_user(test::make_user(call("Sysop", 3, 1, 9, 0, 1, 1)));
    bytes += test::encode_user(test::make_user(call("Ann", 3, 1, 9, 0, 1, calls)));
    test::write_file(file("USER.BBS"), bytes);
  };
  users(100);
  ASSERT_EQ(run("2026-03-01 10:00:00", "R", -1, {}, "maint").exit_code, 0);
  ASSERT_EQ(run("2026-03-01 22:00:00", "_", -1, {}, "maint").exit_code, 0);
  users(110);
  ASSERT_EQ(run("2026-03-11 10:00:00", "R", -1, {}, "maint").exit_code, 0);
  // Ten calls in the ten days from 10:00 of the 1st to 10:00 of the 11th:
  // 1.0 a day, 7.0 a week, 30.0 a month.
  std::string report = test::read_file(file("vl_sys.bbs"));
  EXPECT_NE(report.find("30.0"), std::string::npos);
  EXPECT_EQ(report.find("300.0"), std::string::npos);
}

}  // namespace
}  // namespace velmor
