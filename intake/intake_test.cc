#include "intake/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "intake/call_batch.h"
#include "intake/store_files.h"
#include "platform/file.h"
#include "store/call_rows.h"
#include "store/store.h"
#include "tests/caller_fixture.h"
#include "tests/fake_clock.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::UserSpec;
// Log lines as mark and text; a continuation's own mark is not written.
using Messages = std::vector<std::string>;

constexpr char kLastUser[] = "LASTUS01.BBS";

// The day stays at UserSpec's default, so a test that needs a log-on from the day before sets it
// on the result.
UserSpec caller(const char* name, int hour, int minute, int onfor) {
  UserSpec u;
  u.name = name;
  u.hour = hour;
  u.minute = minute;
  u.onfor = onfor;
  return u;
}

// Settings, log and exit code belong to the process, not to the fixture, so they are reset both
// before and after each test.
class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    test::set_fake_time(2026, 12, 16, 12, 0);
    Settings& s = settings();
    // The reset takes the current stamp, so the fake time has to be set before it.
    settings_reset_main(s, stamp_now());
    // Rules that leave nobody out, so that the last-n list takes callers.
    s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = {100, 0};
    s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = {-100, 0};
    // The last-n tests count on this limit of 3 unless they set their own.
    s.lastcallers = 3;
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
  }
  void TearDown() override { test::reset_process_state(); }

  // The BBS writes the last-user file after today's list was last written.
  void log_off(const UserSpec& shape, const char* path = kLastUser) {
    // File times come from the real clock, not the fake one. Today's list is dated 100 seconds
    // back and the last-user file 50, so the file is the newer of the two however fast the test
    // runs.
    time_t now = std::time(nullptr);
    if (test::exists(kTodayFile)) test::set_mtime(kTodayFile, now - 100);
    test::write_file(path, test::encode_user(test::make_user(shape)));
    test::set_mtime(path, now - 50);
  }
  // One run's intake; the run then stamps lastrun.
  void intake(int node = 1, int baud = 14400, bool count_usage = true,
              const char* path = kLastUser) {
    result_ = take_last_caller(path, node, baud, count_usage);
    // Without this stamp each later call would look like a first run: lastrun.day would stay below
    // 1 and no day would ever roll over. It is set whatever the result, even when the intake
    // stopped.
    stamp_now(settings().lastrun);
  }
  std::vector<MaxUser> today() { return test::decode_list(test::read_file(kTodayFile)); }
  // Slot 1 of the image is today and slot 2 yesterday; minutes are indexed by hour.
  UsageImage usage(int node = 1) {
    std::string bytes = test::read_file(usage_file_name(node));
    EXPECT_EQ(bytes.size(), kUsageFileSize);
    // A file of the wrong size fails the check above, but the test goes on; resizing keeps the
    // decoder from reading past the end of a short string.
    bytes.resize(kUsageFileSize);
    UsageImage image;
    decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
    return image;
  }
  Messages log() {
    // The log is closed so that the file can be read complete, then opened again with the same
    // arguments as in SetUp for the runs that follow.
    log_close();
    Messages m = test::log_messages(test::read_file(dir_.file("test.log")));
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
    return m;
  }
  // Lines logged since the previous call.
  Messages new_log() {
    // seen_ is an index into the whole log, so this relies on earlier lines staying in the file
    // when log() opens it again.
    Messages all = log();
    Messages fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  IntakeResult result_;
  size_t seen_ = 0;
  // Members are built in this order and destroyed in reverse: the folder must exist before cwd_
  // enters it, and cwd_ must leave before the folder goes.
  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(IntakeTest, FirstRunTakesTheCallerIn) {
  log_off(caller("Ann Smith", 10, 0, 30));
  screen_output = true;
  testing::internal::CaptureStdout();
  intake(1, 14400);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\xFE Last = None\n\xFE Now  = Date 16/12/2026 Time 12:00:00\n"
            "- Reading last caller ... \n");

  auto list = today();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].name, "Ann Smith");
  EXPECT_EQ(list[0].line, 1);
  EXPECT_EQ(list[0].baud, 14400u);
  EXPECT_EQ(list[0].onfor, 30);
  EXPECT_EQ(usage()[1].minutes[10], 30);
  EXPECT_EQ(settings().totalonfor, 30u);
  EXPECT_EQ(new_log(), (Messages{
                           "-Kept the call of Ann Smith on node 1 [velmor.db].",
                           " Last None",
                           " Now: 16/12/2026 @ 12:00:00.",
                           ":New day. First run.",
                           // A new usage file's pieces continue the open line.
                           "-Reading last caller. [LASTUS01.BBS] Day[1] Hr[10,0]+=30",
                           ":Added user Ann Smith.",
                           " Allocated 1 user blocks",
                           " Added user to last n callers Ann Smith.",
                       }));
}

TEST_F(IntakeTest, SecondCallOfTheDayHoldsOnlyItsOwnShare) {
  UserSpec first = caller("Ann Smith", 10, 0, 30);
  first.dnkb = 100;
  log_off(first);
  intake();
  new_log();
  // Maximus counts the day's minutes and downloads: 45 and 150 in all.
  UserSpec second = caller("Ann Smith", 11, 0, 45);
  second.dnkb = 150;
  log_off(second);
  intake(1, 2400);

  auto list = today();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].onfor, 15);
  EXPECT_EQ(list[1].dnkb, 50u);
  EXPECT_EQ(list[1].baud, 2400u);
  EXPECT_EQ(usage()[1].minutes[11], 15);
  EXPECT_EQ(settings().totalonfor, 45u);
  Messages m = new_log();
  ASSERT_GE(m.size(), 7u);
  EXPECT_EQ(m[3], "-Reading last caller. [LASTUS01.BBS]");
  EXPECT_EQ(m[4], " User already online for 30 mins, downloaded 100 kb.");
  EXPECT_EQ(m[5], " On at 11:00 for 15 mins Day[1] Hr[11,0]+=15");
  EXPECT_EQ(m[6], ":Added user Ann Smith.");
}

// The keep step finds the same call id under node 1 in the taken calls and returns before it
// touches the inbox. That is why no "Kept" line is logged, and a repeated run is not an error.
TEST_F(IntakeTest, SecondRunAfterTheSameLogOffAddsNobody) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  std::string list = test::read_file(kTodayFile);
  std::string usage_file = test::read_file("USAGE01.DAT");
  new_log();
  intake();
  EXPECT_EQ(test::read_file(kTodayFile), list);
  EXPECT_EQ(test::read_file("USAGE01.DAT"), usage_file);
  EXPECT_EQ(settings().totalonfor, 30u);
  EXPECT_EQ(new_log(), (Messages{" Last 16/12/2026 @ 12:00:00.", " Now: 16/12/2026 @ 12:00:00.",
                                 ":Last caller already taken in."}));
  EXPECT_EQ(run_exit_code(), kExitOk);
}

// The lists are written in log-on order, whatever order the calls came in:
// date first, then time, calls of the same moment as they came.
TEST_F(IntakeTest, ListsAreInLogOnOrder) {
  struct Case {
    const char* what;
    UserSpec in_list, arriving;
    std::vector<std::string> today, yesterday;
  };
  UserSpec yesterday_late = caller("Bob", 23, 50, 30);
  yesterday_late.day = 15;
  const std::vector<Case> cases = {
      {"earlier time of day", caller("Bob", 10, 5, 5), caller("Ann", 10, 0, 20), {"Ann", "Bob"}, {}},
      {"later time of day", caller("Bob", 10, 0, 5), caller("Ann", 10, 5, 20), {"Bob", "Ann"}, {}},
      {"same moment", caller("Bob", 10, 0, 5), caller("Ann", 10, 0, 20), {"Bob", "Ann"}, {}},
      // A call that logged on yesterday goes into yesterday's list.
      {"earlier date", caller("Cy", 0, 5, 5), yesterday_late, {"Cy"}, {"Bob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedTempDir dir;
    test::ScopedCwd cwd(dir.path());
    close_store();
    settings().lastrun = stamp_now();
    log_off(c.in_list, "LASTUS02.BBS");
    intake(2, 0, true, "LASTUS02.BBS");
    log_off(c.arriving);
    intake();
    EXPECT_EQ(test::names_of(today()), c.today);
    EXPECT_EQ(test::names_of(test::decode_list(
                  test::exists(kYesterdayFile) ? test::read_file(kYesterdayFile) : "")),
              c.yesterday);
    close_store();
  }
}

// Today's list written again from the file as last written and the calls
// taken in since holds the bytes of the list made from all the day's calls,
// whatever their log-on: before every call, between two, at the same moment
// as one, several in one take-in.
TEST_F(IntakeTest, ListFromTheFileAndTheCallsSinceIsTheListMadeAnew) {
  struct Logon {
    const char* name;
    int hour, minute;
  };
  const std::vector<std::vector<Logon>> takes = {
      {{"Ann", 10, 0}},
      {{"Bob", 12, 0}},
      {{"Cy", 9, 0}},
      {{"Dee", 12, 0}},
      {{"Eve", 11, 0}, {"Fay", 8, 0}},
      {{"Gus", 13, 0}, {"Hal", 10, 0}, {"Ida", 10, 0}},
  };
  int calls = 10;
  for (const std::vector<Logon>& take : takes) {
    SCOPED_TRACE(take.front().name);
    Database* db = open_store();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->begin());
    CallBatch batch(*db, day_now());
    for (const Logon& logon : take) {
      BatchCall call;
      call.caller = test::make_user(caller(logon.name, logon.hour, logon.minute, 5));
      call.caller.calls = static_cast<uint16_t>(++calls);
      call.local = true;
      ASSERT_TRUE(batch.add(call));
    }
    batch.finish();
    ASSERT_TRUE(db->commit()) << db->error();
    ASSERT_TRUE(write_store_files(*db, day_now()));
    std::string made;
    for (const std::string& record : day_records(*db, day_now())) made += record;
    EXPECT_EQ(test::read_file(kTodayFile), made);
  }
  EXPECT_EQ(test::names_of(today()),
            (std::vector<std::string>{"Fay", "Cy", "Ann", "Hal", "Ida", "Eve", "Bob", "Dee", "Gus"}));
}

TEST_F(IntakeTest, CallBegunBeforeMidnightStartsInYesterdaysSlot) {
  struct Case {
    const char* name;
    int day, hour, minute, onfor;
  };
  for (const Case& c : {Case{"Ann", 15, 23, 50, 25}, Case{"Bob", 16, 23, 35, 25},
                        Case{"Cy", 15, 23, 35, 25}}) {
    settings().lastrun = stamp_now();
    UserSpec u = caller(c.name, c.hour, c.minute, c.onfor);
    u.day = c.day;
    log_off(u);
    intake();
  }
  // 23:50 yesterday for 25: 10 minutes yesterday, 15 today. 23:35 for 25
  // ends at midnight: all of it in hour 23 of its own day (a clock set
  // wrong for Bob's, which logged on later today than now).
  UsageImage image = usage();
  // Ann's 10 and Cy's 25 share this slot, so a later call must add to the minutes already there,
  // not replace them.
  EXPECT_EQ(image[2].minutes[23], 10 + 25);
  // Only Ann's remainder: a call that ends exactly at midnight must not spill into hour 0.
  EXPECT_EQ(image[1].minutes[0], 15);
  EXPECT_EQ(image[1].minutes[23], 25);
}

TEST_F(IntakeTest, LocalNodeAndZeroMinutesRecordNoUsage) {
  log_off(caller("Ann Smith", 10, 0, 30));
  // A false count_usage reaches the keep step as local = true. The caller is still listed and
  // counted in the total; only the usage file is left out.
  intake(1, 0, false);
  EXPECT_EQ(today().size(), 1u);
  EXPECT_FALSE(test::exists("USAGE01.DAT"));
  EXPECT_EQ(settings().totalonfor, 30u);

  log_off(caller("Bob", 11, 0, 0));
  // The node comes from the argument, not from the digits in the file name: this run reads
  // LASTUS01.BBS as node 2.
  intake(2);
  EXPECT_EQ(today().size(), 2u);
  EXPECT_FALSE(test::exists("USAGE02.DAT"));
}

TEST_F(IntakeTest, NewUserIsCountedButNotInTheLastCallers) {
  UserSpec u = caller("Newcomer", 10, 0, 12);
  u.calls = 1;
  log_off(u);
  intake();
  EXPECT_EQ(today().size(), 1u);
  EXPECT_EQ(settings().newusers, 1u);
  EXPECT_FALSE(test::exists(kLastCallersFile));
  // This being the last line also shows that no "last n callers" line followed it, as it does for
  // an ordinary caller.
  EXPECT_EQ(log().back(), ":Added user Newcomer. (New)");
}

TEST_F(IntakeTest, NewDayRollsOverBeforeTheCaller) {
  settings().lastrun = {day_number(2026, 12, 15), 22 * 3600};
  test::write_file(kTodayFile, test::encode_user(test::make_user(caller("Old", 9, 0, 5))));
  UsageImage before = new_usage_image();
  before[1].minutes[9] = 5;
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(before, reinterpret_cast<uint8_t*>(bytes.data()));
  test::write_file("USAGE01.DAT", bytes);
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();

  EXPECT_EQ(test::names_of(test::decode_list(test::read_file(kYesterdayFile))),
            (std::vector<std::string>{"Old"}));
  EXPECT_EQ(test::names_of(today()), (std::vector<std::string>{"Ann Smith"}));
  UsageImage after = usage();
  EXPECT_EQ(after[2].minutes[9], 5);
  EXPECT_EQ(after[1].minutes[10], 30);
  Messages m = new_log();
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m[3], ":New day. Last run on 15/12/2026.");
}

// Yesterday's last caller, already listed yesterday, is not taken in again
// by the first run of the new day, which writes the files for the new day.
TEST_F(IntakeTest, NewDayWithAnUnchangedLastUserFileOnlyRollsOver) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  std::string yesterdays = test::read_file(kTodayFile);
  test::set_fake_time(2026, 12, 17, 8, 0);
  new_log();
  intake();
  EXPECT_EQ(test::read_file(kYesterdayFile), yesterdays);
  EXPECT_EQ(test::read_file(kTodayFile), "");
  EXPECT_EQ(settings().totalonfor, 30u);
  EXPECT_EQ(usage()[2].minutes[10], 30);
  EXPECT_EQ(usage()[1].minutes[10], 0);
  Messages m = new_log();
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m[2], ":Last caller already taken in.");
  EXPECT_EQ(m[3], ":New day. Last run on 16/12/2026.");
}

TEST_F(IntakeTest, ShortLastUserFileStoresNoCaller) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  std::string list = test::read_file(kTodayFile);
  new_log();
  // 100 bytes are fewer than the 240 of a classic record, so the keep step gives up before it
  // opens the inbox, and its error is the first line of the run.
  test::write_file(kLastUser, std::string(100, 'x'));
  test::set_mtime(kLastUser, std::time(nullptr) + 10);
  intake();
  EXPECT_EQ(test::read_file(kTodayFile), list);
  EXPECT_EQ(settings().totalonfor, 30u);
  // Named with its reason, on standard error and with "!" in the log.
  EXPECT_EQ(new_log().front(),
            "!Error reading last-user file [LASTUS01.BBS]: 100 of 240 bytes, not a whole record; "
            "nobody is taken in.");
  EXPECT_EQ(run_exit_code(), kExitDoneWithErrors);

  // On a new day the files are written for it all the same.
  test::set_fake_time(2026, 12, 17, 8, 0);
  // The last-user file is still the short one; the outcome kCutShort does not hold back the
  // roll-over.
  intake();
  EXPECT_EQ(test::read_file(kYesterdayFile), list);
  EXPECT_EQ(test::read_file(kTodayFile), "");
}

// A list written from the store that something else removed, cut short or
// added to is written again from the store before anything reads it, and
// the run says so; the next call goes after the calls the store holds.
TEST_F(IntakeTest, DamagedListIsWrittenAgainFromTheStore) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"removed", [] { std::remove(kTodayFile); }},
      {"garbage at its end",
       [] { test::write_file(kTodayFile, test::read_file(kTodayFile) + std::string(70, 'z')); }},
      {"emptied", [] { test::write_file(kTodayFile, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedTempDir dir;
    test::ScopedCwd cwd(dir.path());
    close_store();
    settings().lastrun = {};
    settings().totalonfor = 0;
    log_off(caller("Ann Smith", 10, 0, 30));
    intake();
    c.damage();
    new_log();
    log_off(caller("Bob", 11, 0, 10));
    intake();
    EXPECT_EQ(test::names_of(today()), (std::vector<std::string>{"Ann Smith", "Bob"}));
    EXPECT_EQ(test::read_file(kTodayFile).size(), 2 * kCallerRecordSize);
    Messages m = new_log();
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "?[velmor.dat] does not hold what the store last wrote (emptied by a "
                        "power cut, damaged or removed): written again from the store."),
              m.end());
    // Written once more, it is what the store last wrote: nothing to say.
    intake();
    m = new_log();
    EXPECT_EQ(std::count_if(m.begin(), m.end(),
                            [](const std::string& l) { return l.find("written again") != l.npos; }),
              0);
    close_store();
  }
}

class LastCallersTest : public IntakeTest {
 protected:
  std::vector<std::string> last() {
    std::string bytes = test::read_file(kLastCallersFile);
    EXPECT_EQ(bytes.size() % kCallerRecordSize, 0u);
    return test::names_of(test::decode_list(bytes));
  }
  // The caller taken in by a transaction of its own, and the files written.
  void add(const char* name) {
    Database* db = open_store();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->begin());
    CallBatch batch(*db, day_now());
    BatchCall call;
    call.caller = test::make_user(caller(name, 10, 0, 5));
    call.caller.calls = static_cast<uint16_t>(++calls_);
    call.local = true;
    ASSERT_TRUE(batch.add(call));
    batch.finish();
    ASSERT_TRUE(db->commit()) << db->error();
    ASSERT_TRUE(write_store_files(*db, day_now()));
  }
  void add_all(const std::vector<const char*>& names) {
    for (const char* name : names) add(name);
  }
  using Names = std::vector<std::string>;
  int calls_ = 10;
};

TEST_F(LastCallersTest, KeepsTheNewestN) {
  add_all({"A", "B", "C"});
  EXPECT_EQ(last(), (Names{"A", "B", "C"}));
  add("D");
  EXPECT_EQ(last(), (Names{"B", "C", "D"}));
  EXPECT_EQ(test::names_of(today()), (Names{"A", "B", "C", "D"}));
}

TEST_F(LastCallersTest, LoweredCountShortensToTheNewest) {
  add_all({"A", "B", "C", "D", "E", "F"});
  EXPECT_EQ(last(), (Names{"D", "E", "F"}));
  settings().lastcallers = 1;
  add("G");
  EXPECT_EQ(last(), (Names{"G"}));
  // Raised again, it shows the callers it listed before.
  settings().lastcallers = 3;
  add("H");
  EXPECT_EQ(last(), (Names{"F", "G", "H"}));
}

TEST_F(LastCallersTest, CountBelowOneLeavesTheFileAlone) {
  for (int n : {0, -5}) {
    test::ScopedTempDir dir;
    test::ScopedCwd cwd(dir.path());
    close_store();
    settings().lastcallers = n;
    add("A");
    EXPECT_FALSE(test::exists(kLastCallersFile)) << n;
    test::write_file(kLastCallersFile, test::encode_user(test::make_user(caller("X", 9, 0, 5))));
    add("B");
    EXPECT_EQ(last(), (Names{"X"})) << n;
    close_store();
  }
}

TEST_F(LastCallersTest, CallerLeftOutByTheRulesIsNotAdded) {
  add("A");
  settings().callprivilnolista = {kPrivNone, 0};
  add("B");
  EXPECT_EQ(last(), (Names{"A"}));
}

}  // namespace
}  // namespace velmor
