/*
 * Runs take_last_caller end to end on real files in a temporary folder, under a fake clock that
 * starts at noon on 16 December 2026, and checks the lists, usage files, totals, log and exit code
 * a run leaves behind. A test writes a last-user file with log_off, calls intake and reads the
 * results back. Because intake stamps lastrun afterwards, several calls in one test act as
 * successive runs, and moving the clock between them makes a new day. LastCallersTest goes past
 * the last-user file and stores one-call batches, to try the last-n list by itself.
 */
#include "intake/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/taken_calls.h"
#include "formats/usage_file.h"
#include "intake/call_batch.h"
#include "intake/call_store.h"
#include "platform/file.h"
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
  // The kept call comes first because the keep step runs before take_calls_in logs the two
  // moments. With lastrun.day at 0 the day is called new, but nothing is rolled over.
  EXPECT_EQ(new_log(), (Messages{
                           "-Kept the call of Ann Smith on node 1 [INBOX01.DAT].",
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

// The second record carries the day's sums, so the first call is subtracted: 45 - 30 = 15 minutes
// and 150 - 100 = 50 kb. The total then grows by 15, from 30 to 45, not by 45.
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
  EXPECT_FALSE(result_.sort_today);
  Messages m = new_log();
  // Entries 0 to 2 are the kept call and the two moments; the check on the length keeps the
  // indexing below within bounds.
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

TEST_F(IntakeTest, EarlierLogOnSetsOutOfOrder) {
  struct Case {
    const char* what;
    UserSpec in_list, arriving;
    bool out_of_order;
    size_t today, yesterday;  // the lists' lengths after
  };
  // The fake date is the 16th, so this log-on belongs to the day before although the call ended
  // today.
  UserSpec yesterday_late = caller("Bob", 23, 50, 30);
  yesterday_late.day = 15;
  const std::vector<Case> cases = {
      {"earlier time of day", caller("Bob", 10, 5, 5), caller("Ann", 10, 0, 20), true, 2, 0},
      {"later time of day", caller("Bob", 10, 0, 5), caller("Ann", 10, 5, 20), false, 2, 0},
      {"same moment", caller("Bob", 10, 0, 5), caller("Ann", 10, 0, 20), false, 2, 0},
      // A call that logged on yesterday goes into yesterday's list.
      {"earlier date", caller("Cy", 0, 5, 5), yesterday_late, false, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The taken calls must go too. Bob at 10:00 on node 2 is the listed caller in two cases
    // running; if his id were remembered, the second of them would count him as already taken and
    // today's list would come out one short.
    std::remove(kTodayFile);
    std::remove(kYesterdayFile);
    std::remove(kTakenCallsFile);
    settings().lastrun = stamp_now();
    log_off(c.in_list, "LASTUS02.BBS");
    intake(2, 0, true, "LASTUS02.BBS");
    log_off(c.arriving);
    intake();
    // Only a log-on strictly earlier than the one listed asks for a sort: 10:00 after 10:05 does,
    // 10:00 after 10:00 does not. In the last case the call lands alone in yesterday's list, so
    // neither list needs sorting.
    EXPECT_EQ(result_.sort_today, c.out_of_order);
    EXPECT_FALSE(result_.sort_yesterday);
    EXPECT_EQ(today().size(), c.today);
    EXPECT_EQ(test::decode_list(test::read_file(kYesterdayFile)).size(), c.yesterday);
  }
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
  // The last run was at 22:00 on the 15th, so exactly one day is rolled over: slot 1 of the usage
  // file moves to slot 2, and today's list becomes yesterday's. Done after the intake instead,
  // this would carry Ann into yesterday as well.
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
  ASSERT_GE(m.size(), 5u);
  EXPECT_EQ(m[3], ":New day. Last run on 15/12/2026.");
  EXPECT_EQ(m[4], " Renaming [velmor.dat]->[velmor2.dat]. Ok.");
}

// Yesterday's last caller, already listed yesterday, is not taken in again
// by the first run of the new day; the day still rolls over.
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
  // With no "Kept" line the entries sit one place earlier than in the test above.
  EXPECT_EQ(m[2], ":Last caller already taken in.");
  EXPECT_EQ(m[3], ":New day. Last run on 16/12/2026.");
  EXPECT_EQ(m.back(), " Today's callers truncated file. [velmor.dat]");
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

  // On a new day the day still rolls over.
  test::set_fake_time(2026, 12, 17, 8, 0);
  // The last-user file is still the short one; the outcome kCutShort does not hold back the
  // roll-over.
  intake();
  EXPECT_EQ(test::read_file(kYesterdayFile), list);
  EXPECT_EQ(test::read_file(kTodayFile), "");
}

TEST_F(IntakeTest, TodaysListDeletedDuringTheDayIsBegunAnew) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  std::remove(kTodayFile);
  new_log();
  log_off(caller("Bob", 11, 0, 10));
  intake();
  EXPECT_EQ(test::names_of(today()), (std::vector<std::string>{"Bob"}));
  // Whether a day is new is decided by lastrun alone; a missing list does not count as one and
  // rolls nothing over.
  EXPECT_FALSE(test::exists(kYesterdayFile));
  Messages m = new_log();
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m[3], "-Reading last caller. [LASTUS01.BBS]");
}

// A unit whose writing to the journal a crash cut short is no unit, whatever
// its last byte: the next unit does not go after it (where a later reading
// would not find it), the journal is settled and begun again.
TEST_F(IntakeTest, UnitCutShortInTheJournalIsLeftBehind) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  // Ann's finished unit stays in the journal after her run. The damaged bytes go behind it and end
  // in the same 'A', so a look at the last byte alone would take them for a whole unit.
  std::string journal = test::read_file(kCallJournal);
  ASSERT_EQ(journal.substr(0, 4), "VLCL");
  ASSERT_EQ(journal.back(), 'A');
  std::string cut(300, '\x07');
  cut.back() = 'A';
  test::write_file(kCallJournal, journal + cut);
  log_off(caller("Bob", 11, 0, 10));
  intake();
  // Ann appears once: settling the journal must not store her finished unit a second time.
  EXPECT_EQ(test::names_of(today()), (std::vector<std::string>{"Ann Smith", "Bob"}));
  std::string after = test::read_file(kCallJournal);
  EXPECT_EQ(after.find(cut), std::string::npos);
  // Begun again, with Bob's unit alone (each unit begins "VLCJ").
  EXPECT_EQ(after.find("VLCJ"), after.rfind("VLCJ"));
  EXPECT_EQ(after.back(), 'A');
}

TEST_F(IntakeTest, PartialRecordAtTheEndIsOverwritten) {
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  test::write_file(kTodayFile, test::read_file(kTodayFile) + std::string(70, 'z'));
  log_off(caller("Bob", 11, 0, 10));
  intake();
  std::string bytes = test::read_file(kTodayFile);
  // The 70 stray bytes are gone: Bob's record starts right after Ann's, on a record boundary.
  // Appended at the end of the file, it would be out of step with the records.
  EXPECT_EQ(bytes.size(), 2 * kCallerRecordSize);
  EXPECT_EQ(test::names_of(test::decode_list(bytes)),
            (std::vector<std::string>{"Ann Smith", "Bob"}));
}

// A call is stored whole or not at all: today's list held by another
// program for the whole wait leaves every file and total as it was, says
// so, and the next run takes the call in once.
TEST_F(IntakeTest, ListHeldByAnotherProgramStoresNothingOfTheCall) {
  // With no timeout the run gives up on the held list without slowing the test.
  settings().timeout = 0;
  log_off(caller("Ann Smith", 10, 0, 30));
  intake();
  std::string list = test::read_file(kTodayFile);
  std::string last = test::read_file(kLastCallersFile);
  std::string taken = test::read_file(kTakenCallsFile);
  auto held = open_file(kTodayFile, OpenMode::kRead, Share::kDenyReadWrite);
  ASSERT_TRUE(held);
  new_log();
  log_off(caller("Bob", 11, 0, 10));
  intake(2, 9600);
  EXPECT_EQ(test::read_file(kTodayFile), list);
  EXPECT_FALSE(test::exists("USAGE02.DAT"));
  EXPECT_EQ(test::read_file(kLastCallersFile), last);
  EXPECT_EQ(test::read_file(kTakenCallsFile), taken);
  EXPECT_EQ(settings().totalonfor, 30u);
  EXPECT_EQ(run_exit_code(), kExitDoneWithErrors);
  // These are the new copies of files the call would have changed; a call that is not stored may
  // leave none behind.
  for (const char* leftover : {"USAGE02.DAT.new", "lastcall.dat.new", "velmor.ids.new"})
    EXPECT_FALSE(test::exists(leftover)) << leftover;
  Messages m = new_log();
  EXPECT_NE(std::find(m.begin(), m.end(),
                      "!Error writing callers file [velmor.dat]: in use by another program; the "
                      "call is not stored."),
            m.end());

  held.reset();
  // The first run finds Bob already in the inbox, where the failed run kept him, and takes him in
  // from there. The second finds his id among the taken calls and adds nobody, so the total is 30
  // + 10 = 40, not 50.
  intake(2, 9600);
  intake(2, 9600);
  EXPECT_EQ(test::names_of(today()), (std::vector<std::string>{"Ann Smith", "Bob"}));
  EXPECT_EQ(usage(2)[1].minutes[11], 10);
  EXPECT_EQ(settings().totalonfor, 40u);
  auto last_callers = test::decode_list(test::read_file(kLastCallersFile));
  ASSERT_EQ(last_callers.size(), 2u);
  EXPECT_EQ(last_callers[1].line, 2);
  EXPECT_EQ(last_callers[1].baud, 9600u);
}

class LastCallersTest : public IntakeTest {
 protected:
  // The tail is written raw after the whole records, to imitate a file that ends in part of one.
  void write_last(const std::vector<const char*>& names, const std::string& tail = "") {
    std::string bytes;
    for (const char* n : names) bytes += test::encode_user(test::make_user(caller(n, 9, 0, 5)));
    test::write_file(kLastCallersFile, bytes + tail);
  }
  std::vector<std::string> last() {
    std::string bytes = test::read_file(kLastCallersFile);
    EXPECT_EQ(bytes.size() % kCallerRecordSize, 0u);
    return test::names_of(test::decode_list(bytes));
  }
  // The caller taken in as a unit of its own.
  void add(const char* name) {
    CallBatch batch(day_now());
    BatchCall call;
    call.caller = test::make_user(caller(name, 10, 0, 5));
    call.local = true;
    ASSERT_TRUE(batch.add(call));
    ASSERT_EQ(batch.store(encode_taken_calls({})), Stored::kStored);
  }
  using Names = std::vector<std::string>;
};

TEST_F(LastCallersTest, KeepsTheNewestN) {
  // Three cases against the limit of 3: a full list loses its oldest, a shorter one grows, and a
  // missing file is begun.
  write_last({"A", "B", "C"});
  add("D");
  EXPECT_EQ(last(), (Names{"B", "C", "D"}));

  write_last({"A", "B"});
  add("C");
  EXPECT_EQ(last(), (Names{"A", "B", "C"}));

  std::remove(kLastCallersFile);
  add("A");
  EXPECT_EQ(last(), (Names{"A"}));
}

TEST_F(LastCallersTest, LoweredCountShortensToTheNewest) {
  // Five names and F make six, of which the newest three stay. With the limit at 1, the next store
  // cuts the list to G alone.
  write_last({"A", "B", "C", "D", "E"});
  add("F");
  EXPECT_EQ(last(), (Names{"D", "E", "F"}));

  settings().lastcallers = 1;
  add("G");
  EXPECT_EQ(last(), (Names{"G"}));
}

TEST_F(LastCallersTest, PartialRecordIsDropped) {
  // The 17 stray bytes must not shift B's record; last() also checks that the file holds whole
  // records only.
  write_last({"A"}, std::string(17, 'q'));
  add("B");
  EXPECT_EQ(last(), (Names{"A", "B"}));
}

TEST_F(LastCallersTest, CountBelowOneKeepsNoList) {
  for (int n : {0, -5}) {
    settings().lastcallers = n;
    add("A");
    EXPECT_FALSE(test::exists(kLastCallersFile)) << n;
    // A list that already exists is left as it is, neither added to nor emptied.
    write_last({"X"});
    add("A");
    EXPECT_EQ(last(), (Names{"X"})) << n;
    // The next count starts by expecting no file, so this one has to go.
    std::remove(kLastCallersFile);
  }
}

TEST_F(LastCallersTest, CallerLeftOutByTheRulesIsNotAdded) {
  write_last({"A"});
  // The fixture sets this bound to 100, which leaves nobody out; changing it alone is enough to
  // keep B off the list.
  settings().callprivilnolista = {kPrivNone, 0};
  add("B");
  EXPECT_EQ(last(), (Names{"A"}));
}

}  // namespace
}  // namespace velmor
