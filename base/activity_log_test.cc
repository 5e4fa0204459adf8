#include "base/activity_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;

// Log lines with their heads replaced by the mark alone, for comparison.
std::string without_heads(const std::string& log) {
  static const std::regex head(R"((.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM  )");
  return std::regex_replace(log, head, "$1|");
}

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_process_state(); }
  void TearDown() override { log_close(); }
  void open(int level) { log_open(path(), kLogTag, level, kLogMarks); }
  std::string path() const { return dir_.file("log.txt"); }
  void write_pieces();
  std::string contents() {
    log_close();
    return without_heads(read_file(path()));
  }
  ScopedTempDir dir_;
};

TEST_F(ActivityLogTest, LevelDecidesWhatIsWritten) {
  struct Case {
    int level;
    std::string expected;
  } cases[] = {
      {5, "!|Error\r\n-|Elapsed Time : 3 seconds.\r\n+|End, Velmor/2 (0)\r\n\r\n"},
      {0, "!|Error\r\n\r\n"},
      {-1, "\r\n"},
      {9, "!|Error\r\n-|Elapsed Time : 3 seconds.\r\n |  Ok.\r\n:|Added user Joe.\r\n"
          ">|>- trace\r\n+|End, Velmor/2 (0)\r\n\r\n"},
  };
  for (const auto& c : cases) {
    remove(path().c_str());
    open(c.level);
    log_line("!Error");
    log_line("-Elapsed Time : %ld seconds.", 3L);
    log_line("   Ok.");
    log_line(":Added user %s.", "Joe");
    log_line(">>- trace");
    log_end_run("Velmor/2", 0);
    EXPECT_EQ(contents(), c.expected) << "level " << c.level;
  }
}

TEST_F(ActivityLogTest, LinesBuiltInPieces) {
  // Held or written at once, the log holds the same lines.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    std::remove(path().c_str());
    log_hold(held);
    write_pieces();
    log_hold(false);
    EXPECT_EQ(contents(),
              "+|Begin, Velmor/2 v1.08a (task=3)\r\n"
              "-|- Information          ... Ok.\r\n"
              "-|Closed\r\n"
              "?| Timeout\r\n"
              "-|first\r\n"
              "-|second\r\n"
              "+|End, Velmor/2 (1)\r\n"
              "\r\n");
  }
}

void ActivityLogTest::write_pieces() {
  open(5);
  log_begin_run("Velmor/2", "1.08a");
  log_more("+ (task=%d)", 3);
  log_new("-- %-20s ... ", "Information");
  log_more("-Ok.");
  log_line("-Closed");
  log_more("? Timeout");  // no open line: starts one with its own mark
  log_new("-first");
  log_new("-second");  // ends the first line before its head
  log_more("   hidden");  // level 8: left out, the line stays as it was
  log_end_run("Velmor/2", 1);
}

TEST_F(ActivityLogTest, HeadFormat) {
  open(5);
  log_line("? Timeout");
  log_close();
  std::string raw = read_file(path());
  // "VLM" followed by three blanks and the word, as the continuation mark is a blank.
  EXPECT_TRUE(std::regex_match(raw, std::regex(R"(\? \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM   Timeout\r\n)")))
      << raw;
}

TEST_F(ActivityLogTest, EmptyMessageHasLevelNine) {
  EXPECT_EQ(log_level_of(""), 9);
  EXPECT_EQ(log_level_of(">- 1 x"), 9);
  EXPECT_EQ(log_level_of("!x"), 0);
  EXPECT_EQ(log_level_of(" x"), 8);
}

TEST_F(ActivityLogTest, NoFileNoLog) {
  log_line("!Error");  // before log_open: dropped, no crash
  log_open(dir_.file("missing/dir/log.txt"), kLogTag, 5, kLogMarks);
  EXPECT_FALSE(log_is_open());
  log_line("!Error");
  EXPECT_EQ(log_end_run("Velmor/2", 1), 1);
}

// Runs on other nodes append to the same log meanwhile: their lines fall
// between this run's lines, never inside the line it has open.
TEST_F(ActivityLogTest, OtherRunsWriteBetweenWholeLines) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    std::remove(path().c_str());
    log_hold(held);
    open(5);
    auto other = open_file(path(), OpenMode::kAppend, Share::kDenyNone);
    ASSERT_TRUE(other);
    log_new("-- %-20s ... ", "Information");
    other->write("other run\r\n", 11);
    log_more("-Ok.");
    log_flush();  // as before a wait
    other->write("other again\r\n", 13);
    log_line("-next");
    log_end_run("Velmor/2", 0);
    log_hold(false);
    EXPECT_EQ(contents(),
              "other run\r\n"
              "other again\r\n"
              "-|- Information          ... Ok.\r\n"
              "-|next\r\n"
              "+|End, Velmor/2 (0)\r\n"
              "\r\n");
  }
}

TEST_F(ActivityLogTest, LogHeldExclusivelyIsNoLog) {
  auto trimmer = open_file(path(), OpenMode::kAppend, Share::kDenyWrite);
  ASSERT_TRUE(trimmer);
  open(5);
  EXPECT_FALSE(log_is_open());
}

}  // namespace
}  // namespace velmor
