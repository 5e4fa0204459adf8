// The call the BBS hands over survives every refusal, and no fault of the
// clock damages the history: the built program over faked days.
#include <sys/file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

test::UserSpec call(const char* name, int year, int month, int day, int hour, int minute,
                    int onfor, int calls) {
  return test::call_on(name, year, month, day, hour, minute, onfor, calls);
}

test::UserSpec call(const char* name, int day, int hour, int minute, int onfor, int calls) {
  return test::call_on(name, 2026, 12, day, hour, minute, onfor, calls);
}

// A BBS's folder and its runs.
class Bbs {
 public:
  Bbs() { test::write_file(file("velmor.ctl"), "lines 2\r\n"); }

  std::string file(const std::string& name) const { return dir_.file(name); }
  void log_off(const test::UserSpec& u) {
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
  }
  // A call run of node 1; `args` replace the letters and what follows the
  // last-user file when given.
  test::RunResult run(const std::string& when, std::vector<std::string> tail = {},
                      const std::string& letters = "T") {
    if (tail.empty()) tail = {"./", "/n1", "/b9600"};
    std::vector<std::string> args = {letters, "LASTUS01.BBS", "USER.BBS"};
    args.insert(args.end(), tail.begin(), tail.end());
    args.push_back("/flog.txt");
    args.push_back("/l9");
    test::RunOptions options;
    options.time_limit = 120;
    return test::run_program_at(when, dir_.path(), args, options);
  }
  Names list(const char* name) const {
    if (!test::exists(file(name))) return {};
    return test::names_of(test::decode_list(test::read_file(file(name))));
  }
  UsageImage usage(int node = 1) const {
    return test::usage_image_of(test::read_file(file(usage_file_name(node))));
  }
  uint32_t totalonfor() const {
    return test::main_u32(test::read_file(file("velmor.cfg")), main_offset::totalonfor);
  }
  Stamp lastrun() const {
    std::string cfg = test::read_file(file("velmor.cfg"));
    const auto* b = reinterpret_cast<const uint8_t*>(cfg.data()) + kMainBlockOffset;
    return {decode_i32(b + main_offset::lastrun), decode_i32(b + main_offset::lastrun + 4)};
  }
  std::string log() const { return test::read_file(file("log.txt")); }
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

  test::BbsDir dir_;
};

class DataFirstTest : public ::testing::Test, public Bbs {};

// A run refused for any reason has kept its call: the node's next caller
// logs off (the BBS writes over the last-user file), the next run takes
// both calls in, each once, in their order, and says which one waited.
TEST_F(DataFirstTest, RefusedRunKeepsItsCallAndTheNextRunTakesBothIn) {
  struct Row {
    const char* what;
    std::function<void(Bbs&)> before;  // the fault
    std::vector<std::string> tail;               // the refused run's arguments after USER.BBS
    std::string letters;
    int exit_code;
    const char* message;                         // on standard error
    std::function<void(Bbs&)> after;   // the fault put right
    bool new_system = false;
  };
  std::optional<File> held;
  const std::vector<Row> rows = {
      {"unknown letter", nullptr, {"./", "/n1"}, "TQ", 2, "velmor: unknown report letter 'Q'", nullptr},
      {"unknown switch", nullptr, {"./", "/n1", "/q"}, "T", 2, "velmor: unknown switch '/q'", nullptr},
      {"node no number: the file's name gives it", nullptr, {"./", "/nx"}, "T", 2,
       "velmor: switch /n needs a number", nullptr},
      {"report folder misspelt", nullptr, {"nosuch/", "/n1"}, "T", 1,
       "! Report folder [nosuch/] does not exist.", nullptr},
      {"control file with a typo on a new system",
       [](Bbs& t) { test::write_file(t.file("velmor.ctl"), "lines 2\r\nlinez 3\r\n"); },
       {"./", "/n1"}, "T", 1, "! Errors in control file velmor.ctl",
       [](Bbs& t) { test::write_file(t.file("velmor.ctl"), "lines 2\r\n"); }, true},
      {"another run holds the lock past /t",
       [&held](Bbs& t) {
         held = open_file(t.file("velmor.cfg"), OpenMode::kReadWrite, Share::kDenyReadWrite);
         ASSERT_TRUE(held);
       },
       {"./", "/n1", "/t1"}, "T", 1, "! Timeout waiting for another task.",
       [&held](Bbs&) { held.reset(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bbs t;
    if (!row.new_system) {
      t.log_off(call("Ann", 16, 9, 0, 30, 7));
      ASSERT_EQ(t.run("2026-12-16 09:40:00").exit_code, 0);
    }
    if (row.before) row.before(t);
    t.log_off(call("Xavier", 16, 10, 0, 20, 4));
    auto refused = t.run("2026-12-16 10:25:00", row.tail, row.letters);
    EXPECT_EQ(refused.exit_code, row.exit_code) << refused.err;
    EXPECT_NE(refused.err.find(row.message), std::string::npos) << refused.err;
    EXPECT_NE(t.log().find("The call of Xavier on node 1 is kept [velmor.db]"), std::string::npos)
        << t.log();
    if (row.after) row.after(t);

    // The node's next caller; the first run that can takes both in.
    t.log_off(call("Yolanda", 16, 10, 30, 15, 9));
    auto next = t.run("2026-12-16 10:50:00");
    EXPECT_EQ(next.exit_code, 0) << next.err;
    Names want = row.new_system ? Names{"Xavier", "Yolanda"} : Names{"Ann", "Xavier", "Yolanda"};
    EXPECT_EQ(t.list(kTodayFile), want);
    EXPECT_EQ(t.usage()[1].minutes[10], 20 + 15);
    EXPECT_EQ(t.totalonfor(), (row.new_system ? 0u : 30u) + 20 + 15);
    EXPECT_TRUE(t.logged("Taking in the call of Xavier on node 1, kept 16/12/2026 at 10:25:00"))
        << t.log();
    // And never again.
    EXPECT_EQ(t.run("2026-12-16 10:55:00").exit_code, 0);
    EXPECT_EQ(t.list(kTodayFile), want);
  }
}

// An empty or unreadable speed (a batch file's unset $BAUD) only describes
// the call: it counts as 0, with a word in the log, and the run goes on.
TEST_F(DataFirstTest, EmptySpeedCountsAsZero) {
  log_off(call("Ann", 16, 9, 0, 30, 7));
  for (const char* speed : {"/b", "/bfast"}) {
    SCOPED_TRACE(speed);
    auto r = run("2026-12-16 09:40:00", {"./", "/n1", speed});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(logged("the speed counts as 0")) << log();
  }
  auto today = test::decode_list(test::read_file(file(kTodayFile)));
  ASSERT_EQ(today.size(), 1u);
  EXPECT_EQ(today[0].baud, 0u);
}

// An NTP correction steps the clock back 90 seconds across midnight: the
// new day is said once, the last run is not moved back, and the lists and
// usage are those of each run's day.
TEST_F(DataFirstTest, ClockSteppedBackAcrossMidnightSaysTheNewDayOnce) {
  log_off(call("Ann", 16, 23, 0, 30, 7));
  ASSERT_EQ(run("2026-12-16 23:40:00").exit_code, 0);
  log_off(call("Bob", 17, 0, 0, 1, 3));
  ASSERT_EQ(run("2026-12-17 00:00:40").exit_code, 0);  // rolls over
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann"}));
  EXPECT_EQ(list(kTodayFile), (Names{"Bob"}));
  Stamp after_midnight = lastrun();

  ASSERT_EQ(run("2026-12-16 23:59:50").exit_code, 0);  // 50 s behind: no word
  EXPECT_EQ(lastrun().day, after_midnight.day);
  EXPECT_EQ(lastrun().secs, after_midnight.secs);
  ASSERT_EQ(run("2026-12-17 00:01:00").exit_code, 0);
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann"}));
  EXPECT_EQ(list(kTodayFile), (Names{"Bob"}));
  EXPECT_EQ(usage()[2].minutes[23], 30);
  EXPECT_EQ(usage()[1].minutes[0], 1);
  size_t new_days = 0;
  for (size_t at = 0; (at = log().find("Last run on", at)) != std::string::npos; ++at) ++new_days;
  EXPECT_EQ(new_days, 1u);
}

// A clock a year ahead for one run writes the files for that day: an empty
// history, the call of that day alone. Put right, the first run says that
// the clock is behind the last run (exit code 3) and writes the files for
// the clock's day, the history whole again; the runs after it go on as
// usual. Nothing was moved or lost.
TEST_F(DataFirstTest, ClockAYearAheadThenPutRight) {
  log_off(call("Ann", 16, 9, 0, 30, 7));
  ASSERT_EQ(run("2026-12-16 09:40:00").exit_code, 0);

  log_off(call("Ann", 2027, 12, 16, 10, 0, 5, 8));
  ASSERT_EQ(run("2027-12-16 10:10:00").exit_code, 0);
  EXPECT_EQ(list(kTodayFile), (Names{"Ann"}));
  EXPECT_EQ(list(kYesterdayFile), Names{});
  // The history is a year back, beyond the file: its days are empty.
  for (size_t slot = 1; slot < kUsageSlots; ++slot)
    for (size_t h = 0; h < 24; ++h)
      EXPECT_EQ(usage()[slot].minutes[h], slot == 1 && h == 10 ? 5 : 0) << slot << " " << h;

  log_off(call("Bob", 16, 11, 0, 12, 3));
  auto r = run("2026-12-16 11:20:00");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("is behind the last run"), std::string::npos) << r.err;
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob"}));
  EXPECT_EQ(usage()[1].minutes[9], 30);
  EXPECT_EQ(usage()[1].minutes[11], 12);
  EXPECT_EQ(usage()[1].minutes[10], 0);

  auto again = run("2026-12-17 11:20:00");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann", "Bob"}));
  EXPECT_EQ(totalonfor(), 30u + 5u + 12u);
}

// The days go on into 2100, which is no leap year: from 28 February to
// 1 March is one day, and every date up to 2107 is believed. Yesterday's
// list is the calendar's yesterday: empty after a day without calls.
TEST_F(DataFirstTest, DaysRollOverInto2100) {
  struct Day {
    int year, month, day;
    size_t yesterday;  // calls in yesterday's list
  } days[] = {{2099, 12, 31, 0}, {2100, 1, 1, 1}, {2100, 1, 2, 1},
              {2100, 2, 28, 0},  {2100, 3, 1, 1}, {2107, 12, 31, 0}};
  int calls = 10;
  for (const Day& d : days) {
    char when[40];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d 12:00:00", d.year, d.month, d.day);
    SCOPED_TRACE(when);
    std::string name = "Caller" + std::to_string(calls);
    log_off(call(name.c_str(), d.year, d.month, d.day, 11, 0, 10, calls++));
    ASSERT_EQ(run(when).exit_code, 0) << log();
    EXPECT_EQ(list(kTodayFile), (Names{name}));
    EXPECT_EQ(list(kYesterdayFile).size(), d.yesterday);
    EXPECT_EQ(usage()[1].minutes[11], 10);
    // 28 February to 1 March 2100 is one day: yesterday's slot holds it.
    EXPECT_EQ(usage()[2].minutes[11], d.yesterday == 1 ? 10 : 0);
  }
}

// The BBS began its count of the day again (a restart): the day's earlier
// records add up to more than the caller's minutes today. The call counts
// what the record says; nothing wraps.
TEST_F(DataFirstTest, MinutesTodayThatShrinkCountWhole) {
  test::UserSpec first = call("Ann", 16, 9, 0, 30, 7);
  first.dnkb = 500;
  log_off(first);
  ASSERT_EQ(run("2026-12-16 09:40:00").exit_code, 0);
  test::UserSpec second = call("Ann", 16, 11, 0, 10, 8);
  second.dnkb = 40;
  log_off(second);
  ASSERT_EQ(run("2026-12-16 11:20:00").exit_code, 0);
  auto today = test::decode_list(test::read_file(file(kTodayFile)));
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[1].onfor, 10);
  EXPECT_EQ(today[1].dnkb, 40u);
  EXPECT_EQ(totalonfor(), 40u);
  EXPECT_EQ(usage()[1].minutes[11], 10);
  EXPECT_TRUE(logged("the BBS began its count again")) << log();
}

// A file written from the store that the disk cannot read (EIO) is
// written again from the store, with the reason in the log; nothing is
// waited for, and nothing of the history is lost.
TEST_F(DataFirstTest, FileTheDiskCannotReadIsWrittenAgain) {
  log_off(call("Ann", 16, 9, 0, 30, 7));
  ASSERT_EQ(run("2026-12-16 09:40:00").exit_code, 0);
  log_off(call("Bob", 17, 9, 0, 10, 3));
  test::RunOptions options;
  options.time_limit = 60;
  options.env = {"LD_PRELOAD=" + test::faketime_library() + ":" + VELMOR_FAULT_LIBRARY,
                 "VELMOR_FAULT_EIO_OPEN=USAGE01.DAT"};
  auto r = test::run_program_at("2026-12-17 09:20:00", dir_.path(),
                                {"T", "LASTUS01.BBS", "USER.BBS", "./", "/n1", "/flog.txt"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(logged("Cannot read [USAGE01.DAT]: Input/output error; written again from the store."))
      << log();
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann"}));
  EXPECT_EQ(list(kTodayFile), (Names{"Bob"}));
  EXPECT_EQ(usage()[2].minutes[9], 30);
  EXPECT_EQ(usage()[1].minutes[9], 10);
}

}  // namespace
}  // namespace velmor
