/*
 * Runs parse_sample_command() on argument lists with a fixed day as today, so the results do not
 * depend on the clock. Bad input is judged by its whole message, good input field by field once
 * the action is known to be kWrite. Start dates are compared as day numbers, which checks year,
 * month and day in one go.
 */
#include "tool/sample_options.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace velmor {
namespace {

// The expected messages below spell out this date and the latest starts counted from it, so they
// change with it.
const int32_t kToday = day_number(2026, 12, 16);

// Some rows fail for less plain reasons: the long --days value overflows, 2026 is no leap year,
// and "2026-1-5" lacks its zeros. A value given after "=" is still shown after a space. In the
// first row on the clock no --days is given and 3 days apply: 16 - 3 = 13, so a start on the 14th
// is one day late.
TEST(SampleOptions, EachErrorNamesTheOptionAndWhatItTakes) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--users", "100000", "d"}, "--users 100000: not a number from 1 to 10000"},
      {{"--users=0", "d"}, "--users 0: not a number from 1 to 10000"},
      {{"--nodes", "4x", "d"}, "--nodes 4x: not a number from 1 to 32"},
      {{"--seed", "-1", "d"}, "--seed -1: not a number from 0 to 2147483647"},
      {{"--days", "99999999999999999999", "d"},
       "--days 99999999999999999999: not a number from 1 to 90"},
      {{"d", "--old-users"}, "--old-users needs a number from 0 to 10000"},
      {{"--start", "2026-02-29", "d"},
       "--start 2026-02-29: not a date, YYYY-MM-DD, from 1981-01-01 to 2099-12-31"},
      {{"--start", "2026-1-5", "d"},
       "--start 2026-1-5: not a date, YYYY-MM-DD, from 1981-01-01 to 2099-12-31"},
      {{"--form", "dos", "d"}, "--form dos: not packed, padded or sqlite"},
      {{"d", "--ctl"}, "--ctl needs a file name"},
      {{"--bogus", "d"}, "unknown option --bogus"},
      {{"-x", "d"}, "unknown option -x"},
      {{"--force=yes", "d"}, "--force takes no value"},
      {{"a", "b"}, "one folder only, not both a and b"},
      {{"--seed", "3"}, "no folder given"},
      // The last day of calls is yesterday at the latest.
      {{"--start", "2026-12-14", "d"},
       "--start 2026-12-14: 3 day(s) of calls would run past the clock (today is 2026-12-16); "
       "the latest start is 2026-12-13"},
      {{"--days", "1", "--start", "2026-12-16", "d"},
       "--start 2026-12-16: 1 day(s) of calls would run past the clock (today is 2026-12-16); "
       "the latest start is 2026-12-15"},
  };
  for (const Case& c : cases) {
    SampleCommand got = parse_sample_command(c.args, kToday);
    EXPECT_EQ(got.action, SampleCommand::Action::kError) << c.error;
    EXPECT_EQ(got.error, c.error);
  }
}

// Rows without a folder pass because the parser returns as soon as it meets the option, before it
// asks for one.
TEST(SampleOptions, HelpAndVersionWhereverTheyStand) {
  struct Case {
    std::vector<std::string> args;
    SampleCommand::Action action;
  } cases[] = {
      {{"--help"}, SampleCommand::Action::kShowHelp},
      {{"-h"}, SampleCommand::Action::kShowHelp},
      {{"d", "--seed", "2", "--help"}, SampleCommand::Action::kShowHelp},
      {{"--version"}, SampleCommand::Action::kShowVersion},
      {{"--nodes", "3", "--version", "d"}, SampleCommand::Action::kShowVersion},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_sample_command(c.args, kToday).action, c.action);
}

// The start is well within bounds, since 2 days before 16 December allow one up to the 14th. The 0
// for --old-users is the lowest value allowed.
TEST(SampleOptions, ValuesAfterTheOptionOrAnEqualsSign) {
  SampleCommand c = parse_sample_command({"--seed=7", "--users", "50", "--old-users=0", "--nodes",
                                          "8", "--days=2", "--form", "padded", "--ctl=my.ctl",
                                          "--start", "2026-12-01", "--force", "bbs"},
                                         kToday);
  ASSERT_EQ(c.action, SampleCommand::Action::kWrite) << c.error;
  EXPECT_EQ(c.options.seed, 7u);
  EXPECT_EQ(c.options.users, 50);
  EXPECT_EQ(c.options.old_users, 0);
  EXPECT_EQ(c.options.nodes, 8);
  EXPECT_EQ(c.options.days, 2);
  EXPECT_EQ(c.options.form, SampleForm::kPadded);
  EXPECT_EQ(day_number(c.options.year, c.options.month, c.options.day), day_number(2026, 12, 1));
  EXPECT_EQ(c.ctl, "my.ctl");
  EXPECT_TRUE(c.force);
  EXPECT_EQ(c.dir, "bbs");
}

TEST(SampleOptions, CallsFillTheDaysBeforeTodayUnlessAStartIsGiven) {
  SampleCommand c = parse_sample_command({"--days", "5", "bbs"}, kToday);
  ASSERT_EQ(c.action, SampleCommand::Action::kWrite) << c.error;
  // Five days that end on the 15th start on 2026-12-11.
  EXPECT_EQ(day_number(c.options.year, c.options.month, c.options.day), kToday - 5);
  EXPECT_FALSE(c.force);
  EXPECT_EQ(c.options.form, SampleForm::kPacked);
}

}  // namespace
}  // namespace velmor
