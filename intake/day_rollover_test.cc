#include "intake/day_rollover.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "intake/intake.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "tests/caller_fixture.h"
#include "tests/fake_clock.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

// Log lines as mark and text: a continuation's mark is not written, so
// "  Ok." adds " Ok.".
using Messages = std::vector<std::string>;

// A usage file whose slot k holds k + 1 in hour 0 and k + 100 in hour 23.
std::string marked_usage_file() {
  UsageImage image{};
  for (size_t k = 0; k < kUsageSlots; ++k) {
    image[k].inuse = 1;
    image[k].minutes[0] = static_cast<int32_t>(k + 1);
    image[k].minutes[23] = static_cast<int32_t>(k + 100);
  }
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

UsageImage read_usage(const std::string& path) {
  std::string bytes = test::read_file(path);
  EXPECT_EQ(bytes.size(), kUsageFileSize);
  bytes.resize(kUsageFileSize);
  UsageImage image;
  decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
  return image;
}

class DayRolloverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    test::set_fake_time(2026, 12, 16, 0, 5);
    settings().lines = 1;
    settings().timeout = 10;  // a needless wait would show as a hang
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
  }
  void TearDown() override { test::reset_process_state(); }

  Messages log() {
    log_close();
    return test::log_messages(test::read_file(dir_.file("test.log")));
  }

  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(DayRolloverTest, MovesTodayToYesterdayAndUsageBackOneSlot) {
  settings().lines = 2;
  test::write_file("velmor.dat", "today's list");
  test::write_file("velmor2.dat", "yesterday's list");
  test::write_file("USAGE01.DAT", marked_usage_file());
  roll_day_over();

  EXPECT_FALSE(test::exists("velmor.dat"));
  EXPECT_EQ(test::read_file("velmor2.dat"), "today's list");
  UsageImage image = read_usage("USAGE01.DAT");
  EXPECT_EQ(image[0].inuse, 1);
  for (int32_t m : image[0].minutes) EXPECT_EQ(m, 0);
  for (size_t k = 1; k < kUsageSlots; ++k) {
    EXPECT_EQ(image[k].inuse, 1);
    EXPECT_EQ(image[k].minutes[0], static_cast<int32_t>(k)) << k;  // old slot k - 1
    EXPECT_EQ(image[k].minutes[23], static_cast<int32_t>(k + 99)) << k;
  }
  // Node 2 has had no call yet: it has no file to roll.
  EXPECT_EQ(log(), (Messages{
                       " Renaming [velmor.dat]->[velmor2.dat]. Ok.",
                       " Updating usage file [USAGE01.DAT].",
                   }));
  EXPECT_FALSE(test::exists(kRolloverJournal));
  EXPECT_FALSE(test::exists("USAGE01.DAT.rol"));
}

// Days without any run are days nobody was online: slot k stays the day
// k - 1 days ago, so a late call's minutes find their own day.
TEST_F(DayRolloverTest, DaysWithoutRunsBecomeEmptyDays) {
  for (int days : {1, 3, 89, 91, 500}) {
    SCOPED_TRACE(days);
    UsageImage image;
    decode_usage_image(reinterpret_cast<const uint8_t*>(marked_usage_file().data()), image);
    shift_usage_days(image, days);
    for (size_t k = 0; k < kUsageSlots; ++k) {
      EXPECT_EQ(image[k].inuse, 1) << k;
      // Old slot j (which held j + 1 in hour 0) is now slot j + days.
      int32_t want = k >= static_cast<size_t>(days) ? static_cast<int32_t>(k) - days + 1 : 0;
      EXPECT_EQ(image[k].minutes[0], want) << k;
    }
  }
}

// Without a list of today, yesterday had no callers: its list goes. Every
// usage file rolls over, whatever `lines` says, or one left out would
// gather every later day in its today.
TEST_F(DayRolloverTest, NoTodaysListAndNodesAboveLines) {
  settings().lines = 0;
  test::write_file("velmor2.dat", "the day before's list");
  test::write_file("USAGE01.DAT", marked_usage_file());
  EXPECT_TRUE(roll_day_over());
  EXPECT_FALSE(test::exists("velmor2.dat"));
  EXPECT_EQ(read_usage("USAGE01.DAT")[1].minutes[0], 1);  // former slot 0
  EXPECT_EQ(log(), (Messages{"?Usage file of node 1 [USAGE01.DAT] is above lines 0: it rolls "
                             "over too.",
                             " Unlinking [velmor2.dat]. Ok.", " Updating usage file [USAGE01.DAT]."}));
}

// A roll-over of more than 31 days (a clock set far ahead) first keeps the
// files it changes, so that it can be undone by hand.
TEST_F(DayRolloverTest, ManyDaysKeepCopiesFirst) {
  test::write_file("velmor.dat", "today's list");
  test::write_file("velmor2.dat", "yesterday's list");
  test::write_file("USAGE01.DAT", marked_usage_file());
  settings().totalonfor = 4321;
  EXPECT_TRUE(roll_day_over(31));
  EXPECT_FALSE(test::exists("velmor-before-20261216-000500"));
  test::write_file("velmor.dat", "today's list");
  EXPECT_TRUE(roll_day_over(365));
  const std::string folder = "velmor-before-20261216-000500/";
  EXPECT_EQ(test::read_file(folder + "velmor.dat"), "today's list");
  EXPECT_EQ(test::read_file(folder + "velmor2.dat"), "today's list");
  EXPECT_EQ(read_usage(folder + "USAGE01.DAT")[31].minutes[0], 1);  // as after 31 days
  EXPECT_EQ(decode_u32(reinterpret_cast<const uint8_t*>(
                           test::read_file(folder + "velmor.cfg").data()) +
                       kMainBlockOffset + main_offset::totalonfor),
            4321u);
  EXPECT_EQ(read_usage("USAGE01.DAT")[1].inuse, 1);
  EXPECT_EQ(read_usage("USAGE01.DAT")[90].minutes[0], 0);  // the history shifted out
  Messages messages = log();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "?Rolling 365 days over, more than 31: the files as they were are in "
                      "[velmor-before-20261216-000500]."),
            messages.end());
}

// The roll-over is one unit: a step that fails stops it with nothing lost
// (exit 1); what was committed is finished by the next run.
TEST_F(DayRolloverTest, FailedStepsLoseNothingAndTheNextRunFinishes) {
  test::write_file("velmor.dat", "today's list");
  test::write_file("USAGE01.DAT", marked_usage_file());
  settings().lastrun = {day_number(2026, 12, 15), 60};

  // Yesterday's name taken by a folder: the list cannot move.
  ASSERT_TRUE(make_directory("velmor2.dat"));
  EXPECT_FALSE(roll_day_over());
  EXPECT_EQ(run_exit_code(), 1);
  EXPECT_EQ(test::read_file("velmor.dat"), "today's list");
  EXPECT_EQ(test::read_file("USAGE01.DAT"), marked_usage_file());
  EXPECT_TRUE(test::exists(kRolloverJournal));
  EXPECT_EQ(settings().lastrun.day, day_number(2026, 12, 15));
  EXPECT_FALSE(finish_day_roll_over());  // still in the way
  EXPECT_EQ(test::read_file("velmor.dat"), "today's list");

  ASSERT_EQ(::rmdir("velmor2.dat"), 0);
  EXPECT_TRUE(finish_day_roll_over());
  EXPECT_EQ(test::read_file("velmor2.dat"), "today's list");
  EXPECT_EQ(read_usage("USAGE01.DAT")[1].minutes[0], 1);
  EXPECT_EQ(settings().lastrun.day, day_number(2026, 12, 16));
  EXPECT_FALSE(test::exists(kRolloverJournal));
  EXPECT_FALSE(test::exists("USAGE01.DAT.rol"));

  // A usage file that cannot be read: nothing changes at all.
  run_errors_reset();
  test::write_file("velmor.dat", "the next list");
  ASSERT_EQ(::rename("USAGE01.DAT", "USAGE02.DAT"), 0);
  ASSERT_TRUE(make_directory("USAGE01.DAT"));
  EXPECT_FALSE(roll_day_over());
  EXPECT_EQ(run_exit_code(), 1);
  EXPECT_EQ(test::read_file("velmor.dat"), "the next list");
  EXPECT_EQ(test::read_file("velmor2.dat"), "today's list");
  EXPECT_FALSE(test::exists(kRolloverJournal));
  EXPECT_FALSE(test::exists("USAGE02.DAT.rol"));
  EXPECT_EQ(read_usage("USAGE02.DAT")[1].minutes[0], 1);
}

TEST_F(DayRolloverTest, ShortUsageFileIsResetNotFilledFromAnotherNode) {
  settings().lines = 2;
  test::write_file("USAGE01.DAT", marked_usage_file());
  test::write_file("USAGE02.DAT", marked_usage_file().substr(0, 100));
  roll_day_over();
  UsageImage image = read_usage("USAGE02.DAT");
  for (size_t k = 0; k < kUsageSlots; ++k) {
    EXPECT_EQ(image[k].inuse, k <= 2 ? 1 : 0) << k;
    for (int32_t m : image[k].minutes) EXPECT_EQ(m, 0) << k;
  }
  Messages messages = log();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "?Error usage file size is 100, expecting 8827, resetting!"),
            messages.end());
}

// The maintenance path, entered through the intake.
class MaintenanceTest : public DayRolloverTest {
 protected:
  void run(const std::string& path) {
    screen_output = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    take_last_caller(path, 1, 0, true);
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    screen_output = false;
  }
  void prepare_files() {
    test::write_file("velmor.dat", "today's list");
    test::write_file("velmor2.dat", "yesterday's list");
    test::write_file("USAGE01.DAT", marked_usage_file());
    test::write_file("lastcall.dat", "last callers");
  }
  void expect_unchanged() {
    EXPECT_EQ(test::read_file("velmor.dat"), "today's list");
    EXPECT_EQ(test::read_file("velmor2.dat"), "yesterday's list");
    EXPECT_EQ(test::read_file("USAGE01.DAT"), marked_usage_file());
  }
  std::string out_, err_;
};

TEST_F(MaintenanceTest, SameDayChangesNothing) {
  settings().lastrun = {day_number(2026, 12, 16), 60};
  prepare_files();
  run("maint");
  expect_unchanged();
  EXPECT_EQ(log(), (Messages{" Last 16/12/2026 @  0:01:00.", " Now: 16/12/2026 @  0:05:00.",
                             "*Maintenance."}));
  EXPECT_EQ(out_,
            "\xFE Last = Date 16/12/2026 Time  0:01:00\n"
            "\xFE Now  = Date 16/12/2026 Time  0:05:00\n"
            "* Maintenance ... \n");
  EXPECT_EQ(err_, "");
}

TEST_F(MaintenanceTest, LaterDayRollsOverAndEmptiesTodaysList) {
  settings().lastrun = {day_number(2026, 12, 15), 23 * 3600};
  settings().totalonfor = 7;
  prepare_files();
  run("MaInT");
  EXPECT_EQ(test::read_file("velmor2.dat"), "today's list");
  EXPECT_TRUE(test::exists("velmor.dat"));
  EXPECT_EQ(test::read_file("velmor.dat"), "");
  EXPECT_EQ(read_usage("USAGE01.DAT")[1].minutes[0], 1);  // former slot 0
  EXPECT_EQ(test::read_file("lastcall.dat"), "last callers");
  EXPECT_EQ(settings().totalonfor, 7u);
  EXPECT_EQ(log(), (Messages{
                       " Last 15/12/2026 @ 23:00:00.",
                       " Now: 16/12/2026 @  0:05:00.",
                       "*Maintenance.",
                       "*New day. Last run on 15/12/2026.",
                       " Renaming [velmor.dat]->[velmor2.dat]. Ok.",
                       " Updating usage file [USAGE01.DAT].",
                       " Today's callers truncated file. [velmor.dat]",
                   }));
  EXPECT_EQ(out_,
            "\xFE Last = Date 15/12/2026 Time 23:00:00\n"
            "\xFE Now  = Date 16/12/2026 Time  0:05:00\n"
            "* Maintenance ... \xFE New day.\n");
}

TEST_F(MaintenanceTest, FirstRunRollsNothingOver) {
  prepare_files();
  run("maint");
  expect_unchanged();
  EXPECT_EQ(log(), (Messages{" Last None", " Now: 16/12/2026 @  0:05:00.", "*Maintenance."}));
}

TEST_F(MaintenanceTest, MissingLastUserFileActsAsMaintenance) {
  settings().lastrun = {day_number(2026, 12, 15), 23 * 3600};
  prepare_files();
  run("LASTUS01.BBS");
  EXPECT_EQ(test::read_file("velmor2.dat"), "today's list");
  EXPECT_EQ(err_, "! LASTUSER file not found! - File=[LASTUS01.BBS]\n");
  Messages messages = log();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[2], "!LASTUSER file not found! - File=[LASTUS01.BBS]");
  EXPECT_EQ(messages[3], "*New day. Last run on 15/12/2026.");
  EXPECT_EQ(out_.find("Maintenance"), std::string::npos);
}

}  // namespace
}  // namespace velmor
