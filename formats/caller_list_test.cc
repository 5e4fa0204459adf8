/*
 * Tests the ordering of call times on plain date and time words, then the sorting of whole list
 * files on disk. The file tests write a list into a temporary directory, run sort_callers_file on
 * it and compare the names, the bytes, the log or the console output afterwards. Settings, log and
 * screen switch belong to the process, so the fixture resets them around every test.
 */
#include "formats/caller_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "platform/coding.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::dos_date;
using test::dos_time;
using test::UserSpec;

TEST(CompareCallTimesTest, DateWordFirstThenTimeWord) {
  struct Case {
    uint16_t a_date, a_time, b_date, b_time;
    int sign;  // of compare_call_times(a, b)
  };
  const uint16_t d1 = dos_date(2026, 12, 16), d2 = dos_date(2026, 12, 17);
  // The last two cases cross the top bit of a word. 17:00 packs to 17 x 2048 = 34816, which as a
  // signed 16-bit number would be negative and sort before 9:00. In the same way the year 2044 is
  // 64 years after 1980, and 64 x 512 = 32768.
  const std::vector<Case> cases = {
      {d1, dos_time(10, 5), d1, dos_time(10, 0), 1},
      {d1, dos_time(10, 0), d1, dos_time(10, 5), -1},
      {d1, dos_time(23, 59), d2, dos_time(0, 0), -1},
      {d2, dos_time(0, 0), d1, dos_time(23, 59), 1},
      {d1, dos_time(10, 0), d1, dos_time(10, 0), -1},  // never equal
      // Unsigned: the top bit of an hour of 16 and more.
      {d1, dos_time(17, 0), d1, dos_time(9, 0), 1},
      {dos_date(2044, 1, 1), 0, dos_date(2043, 12, 31), 0, 1},
  };
  for (const auto& c : cases) {
    CallerRecord a, b;
    a.date = c.a_date, a.time = c.a_time;
    b.date = c.b_date, b.time = c.b_time;
    int got = compare_call_times(a, b);
    // A result of 0 would be folded into -1 here, so the check after it rules 0 out by itself.
    EXPECT_EQ(got > 0 ? 1 : -1, c.sign) << c.a_date << " " << c.a_time;
    EXPECT_NE(got, 0);
  }
}

class SortCallersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    // No test here should sit waiting for a file; the missing-file test raises this on purpose.
    settings().timeout = 0;
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);
  }
  void TearDown() override { test::reset_process_state(); }

  // Keeps the order of the specs, so a test writes its unsorted file just as it lists them.
  std::string list_of(const std::vector<UserSpec>& specs) {
    std::string bytes;
    for (const auto& shape : specs) bytes += test::encode_user(test::make_user(shape));
    return bytes;
  }
  // Sets only day, hour and minute; the year and month stay at the defaults of UserSpec and are
  // the same for all records, so these three decide the order.
  UserSpec at(const char* name, int day, int hour, int minute) {
    UserSpec u;
    u.name = name;
    u.day = day;
    u.hour = hour;
    u.minute = minute;
    return u;
  }
  // Closes the log before reading its file back, so call it after the last sort that is to be
  // checked.
  std::vector<std::string> log() {
    log_close();
    return test::log_messages(test::read_file(dir_.file("test.log")));
  }

  // The order of these two matters: cwd_ is built from the path of dir_, and is destroyed before
  // it.
  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(SortCallersTest, OrdersByDateThenTime) {
  // E and D have the earliest times of day but the latest date, so sorting by time alone would put
  // them first. B and C differ by one minute across a full hour.
  test::write_file("velmor.dat", list_of({at("C", 16, 9, 0), at("D", 17, 0, 5), at("A", 15, 23, 50),
                                           at("B", 16, 8, 59), at("E", 17, 0, 1)}));
  sort_callers_file("velmor.dat");
  auto sorted = test::decode_list(test::read_file("velmor.dat"));
  EXPECT_EQ(test::names_of(sorted), (std::vector<std::string>{"A", "B", "C", "E", "D"}));
  // The sort logs its failures with a leading '!', so no line may start with one.
  for (auto& line : log()) EXPECT_NE(line[0], '!') << line;
}

TEST_F(SortCallersTest, SmallFilesAndAPartialRecord) {
  // With fewer than two whole records the sort returns before it replaces anything, which covers
  // both the empty list and the list of one.
  test::write_file("empty.dat", "");
  sort_callers_file("empty.dat");
  EXPECT_EQ(test::read_file("empty.dat"), "");

  std::string one = list_of({at("A", 16, 9, 0)});
  test::write_file("one.dat", one);
  sort_callers_file("one.dat");
  EXPECT_EQ(test::read_file("one.dat"), one);

  // Two records swapped; 100 bytes of a half-written third are left alone.
  std::string tail(100, '\x5A');
  // The file is 580 bytes long: 580 / 240 gives 2 whole records, and the 100 bytes left over are
  // read separately and put back behind the sorted ones.
  test::write_file("two.dat", list_of({at("B", 16, 9, 5), at("A", 16, 9, 0)}) + tail);
  sort_callers_file("two.dat");
  std::string after = test::read_file("two.dat");
  ASSERT_EQ(after.size(), 2 * kCallerRecordSize + tail.size());
  EXPECT_EQ(test::names_of(test::decode_list(after.substr(0, 480))),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(after.substr(480), tail);
}

TEST_F(SortCallersTest, RecordsKeepEveryByte) {
  MaxUser late = test::make_user(at("Late", 16, 12, 0));
  MaxUser early = test::make_user(at("Early", 16, 11, 0));
  // The marks go into the raw bytes and the files are compared whole, so a sort that moved only
  // some of the fields would fail.
  late.raw[100] = 0x11;
  early.raw[230] = 0x22;
  std::string l = test::encode_user(late), e = test::encode_user(early);
  test::write_file("velmor.dat", l + e);
  sort_callers_file("velmor.dat");
  EXPECT_EQ(test::read_file("velmor.dat"), e + l);
}

// The count is not held in 16 bits: a list of more than 65535 records
// is sorted whole.
TEST_F(SortCallersTest, MoreRecordsThanSixteenBitsCount) {
  // Cut to 16 bits, 65537 would be 1, and a list of one is left unsorted.
  const size_t count = 65537;
  MaxUser u = test::make_user(at("X", 16, 0, 0));
  std::string bytes;
  bytes.reserve(count * kCallerRecordSize);
  for (size_t i = 0; i < count; ++i) {
    // count - i falls from 65537 to 1 and is used as minutes, so the records run backwards and no
    // two share a stamp. The first is 45 days and 737 minutes on, at 12:17. The days are added to
    // the date word as a plain number; for the order it only has to rise.
    u.date = static_cast<uint16_t>(dos_date(2026, 1, 1) + (count - i) / 1440);
    u.time = dos_time(static_cast<int>((count - i) % 1440 / 60), static_cast<int>((count - i) % 60));
    bytes += test::encode_user(u);
  }
  test::write_file("velmor.dat", bytes);
  sort_callers_file("velmor.dat");
  std::string after = test::read_file("velmor.dat");
  ASSERT_EQ(after.size(), count * kCallerRecordSize);
  auto key_at = [&](size_t i) {
    auto* p = reinterpret_cast<const uint8_t*>(after.data()) + i * kCallerRecordSize;
    return call_time_key(decode_u16(p + user_offset::date), decode_u16(p + user_offset::time));
  };
  // Strictly less, as all stamps differ: a record written twice would fail here, and with the size
  // checked above none can be lost.
  for (size_t i = 1; i < count; ++i) ASSERT_LT(key_at(i - 1), key_at(i)) << i;
}

// No list yet is nothing to sort, and no failure.
TEST_F(SortCallersTest, MissingFileIsLoggedWithoutWaiting) {
  settings().timeout = 10;  // a wait would take minutes
  sort_callers_file("velmor.dat");
  EXPECT_FALSE(test::exists("velmor.dat"));
  EXPECT_EQ(log(), (std::vector<std::string>{"?No callers file [velmor.dat] yet."}));
  // A missing list is only logged, without note_error, so the exit code stays at kExitOk.
  EXPECT_EQ(run_exit_code(), kExitOk);
}

TEST_F(SortCallersTest, ConsoleMessages) {
  test::write_file("velmor.dat", list_of({at("A", 16, 9, 0)}));
  screen_output = true;
  // The capture has to start before the sort, which prints as it goes. "Done." comes at the end of
  // every branch, also for this list of one with nothing to sort.
  testing::internal::CaptureStdout();
  sort_callers_file("velmor.dat");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xFE Sorting Callers List ... Done.\n");
}

}  // namespace
}  // namespace velmor
