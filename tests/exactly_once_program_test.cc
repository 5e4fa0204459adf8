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
#include "formats/taken_calls.h"
#include "formats/usage_file.h"
#include "intake/call_store.h"
#include "platform/coding.h"
#include "tests/caller_fixture.h"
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

// Today's list cannot grow (a file-size limit just above it): the run says
// so and exits 3, and nothing of the call is kept, however often it is
// tried. The first run after the fault takes the call in once.
TEST_F(ExactlyOnceTest, FailedWriteStoresNothingAndTheNextRunTakesTheCallInOnce) {
  log_off(call("Ann", 12, 16, 10, 0, 20, 7));
  ASSERT_EQ(run("2026-12-16 10:30:00").exit_code, 0);
  // A day's list longer than the journal of two calls, so that only the
  // list's growth meets the limit.
  std::string others;
  for (int i = 0; i < 120; ++i)
    others += test::encode_user(test::make_user(call("Other", 12, 16, 10, 5, 1, 100 + i)));
  test::write_file(file(kTodayFile), test::read_file(file(kTodayFile)) + others);
  log_off(call("Bob", 12, 16, 11, 0, 20, 3));
  std::string list_before = test::read_file(file(kTodayFile));
  std::string usage_before = test::read_file(file("USAGE01.DAT"));
  std::string taken_before = test::read_file(file(kTakenCallsFile));
  std::string journal_before = test::read_file(file(kCallJournal));
  uint32_t onfor_before = stored_u32(main_offset::totalonfor);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    auto r = run("2026-12-16 11:30:00", "_", static_cast<int64_t>(list_before.size()) + 100);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("! Error writing callers file [velmor.dat]: File too large; the call is "
                         "not stored."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::read_file(file(kTodayFile)), list_before);
    EXPECT_EQ(test::read_file(file("USAGE01.DAT")), usage_before);
    EXPECT_EQ(test::read_file(file(kTakenCallsFile)), taken_before);
    EXPECT_EQ(stored_u32(main_offset::totalonfor), onfor_before);
    EXPECT_EQ(test::read_file(file(kCallJournal)), journal_before);  // Ann's unit alone
    EXPECT_FALSE(test::exists(file("USAGE01.DAT.new")));
    EXPECT_EQ(count(new_log(), "Added user Bob"), 0u);
  }
  for (int again = 0; again < 2; ++again) EXPECT_EQ(run("2026-12-16 11:31:00").exit_code, 0);
  Names names = list(kTodayFile);
  EXPECT_EQ(names.size(), 122u);
  EXPECT_EQ(names.front(), "Ann");
  EXPECT_EQ(names.back(), "Bob");
  EXPECT_EQ(usage()[1].minutes[11], 20);
  EXPECT_EQ(stored_u32(main_offset::totalonfor), onfor_before + 20);
  EXPECT_EQ(count(new_log(), "Added user Bob"), 1u);
}

// A run killed after it committed a call (its journal whole) leaves the
// call to the next run: one that cannot finish it (no room) does nothing
// else and says so; the first that can, finishes it, and the call is then
// in today's list once.
TEST_F(ExactlyOnceTest, CallCutShortIsFinishedByTheNextRunThatCan) {
  log_off(call("Ann", 12, 16, 10, 0, 20, 7));
  ASSERT_EQ(run("2026-12-16 10:30:00").exit_code, 0);
  test::UserSpec bob_shape = call("Bob", 12, 16, 11, 0, 25, 3);
  log_off(bob_shape);
  // What the killed run had committed: the journal, with the new record
  // of the taken calls.
  MaxUser bob = test::make_user(bob_shape);
  bob.line = 1;
  CallJournal store;
  store.lists[0].at = static_cast<uint32_t>(kCallerRecordSize);
  store.lists[0].records = test::encode_user(bob);
  store.totalonfor = stored_u32(main_offset::totalonfor) + 25;
  store.newusers = stored_u32(main_offset::newusers);
  TakenCalls taken;
  taken.by_node[1] = call_id_of(test::make_user(bob_shape));
  store.images = {{kTakenCallsFile, encode_taken_calls(taken)}};
  test::write_file(file(kCallJournal), encode_call_journal(store));

  auto r = run("2026-12-16 11:30:00", "T", 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot finish the call of Bob."), std::string::npos) << r.err;
  EXPECT_EQ(list(kTodayFile), (Names{"Ann"}));
  EXPECT_TRUE(test::exists(file(kCallJournal)));

  for (int again = 0; again < 2; ++again) EXPECT_EQ(run("2026-12-16 11:31:00", "T").exit_code, 0);
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob"}));
  EXPECT_EQ(stored_u32(main_offset::totalonfor), store.totalonfor);
  // A journal left holds units applied whole, for the next run to settle.
  if (test::exists(file(kCallJournal))) {
    EXPECT_EQ(test::read_file(file(kCallJournal)).back(), 'A');
  }
  EXPECT_EQ(count(new_log(), "?Finishing the call of Bob on node 1 that was cut short."), 1u);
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
  EXPECT_EQ(list(kTodayFile), Names{});
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann"}));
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

// The first run of a day rolls the day over, which stores its moment at
// once; the statistics still end where the previous run ended.
TEST_F(ExactlyOnceTest, StatisticsPeriodEndsWhereThePreviousRunEnded) {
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
  // Ten calls in the period from 10:00 to 22:00 of the 1st, counted as a
  // day: 10.0 a day, 70.0 a week, 300.0 a month.
  std::string report = test::read_file(file("vl_sys.bbs"));
  EXPECT_NE(report.find("300.0"), std::string::npos);
  EXPECT_EQ(report.find(" 30.0"), std::string::npos);
}

}  // namespace
}  // namespace velmor
