// Letter R run by the built program: the progress line, the messages of the
// scan and the files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/max_user.h"
#include "platform/coding.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::run_program;
using test::ScopedTempDir;

// `count` records of 240 bytes, the first one included.
std::string user_file(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    // Starting from zero bytes leaves the fields not set below at zero, so the records differ only
    // in name and calls.
    std::string r(kMaxUserSize, '\0');
    auto* b = reinterpret_cast<uint8_t*>(r.data());
    std::string name = "User " + std::to_string(i);
    encode_text(b + user_offset::name, kNameWidth, name);
    // Calls run from 2 for User 0 to 101 for User 99: nobody has zero calls and no two users tie.
    encode_u16(b + user_offset::calls, static_cast<uint16_t>(i + 2));
    b[user_offset::lenunits] = 12;
    file += r;
  }
  return file;
}

// Eight backspaces take the cursor back over one count, six columns of number plus "] ", so that
// the next count overwrites it.
constexpr char kBack[] = "\b\b\b\b\b\b\b\b";

// Gives each test its own directory with a user file of 100 records and an empty out folder. The
// test of the missing file relies on that folder starting empty.
class UserScanProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir.file("USER.BBS"), user_file(100));
    std::filesystem::create_directory(dir.file("out"));
  }
  test::BbsDir dir;
};

// The two runs share one directory and their order matters: the first finds no saved statistics
// and stores them, the second must find them.
TEST_F(UserScanProgramTest, ShowsALineForTheFileOrOnATerminalTheCountEveryThirtyTwo) {
  auto result = run_program(dir.path(), {"R", "maint", "USER.BBS", "out/"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("\n\xFE Reading users [USER.BBS] ... 100 records\n\n"
                            "\xFE Generating files ...\n"),
            std::string::npos)
      << result.out;
  // Output that is not a terminal must hold no carriage return or backspace, as these would
  // clutter a redirected file.
  EXPECT_EQ(result.out.find_first_of("\r\b"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("! First run! Saving current statistics...\n"), std::string::npos);
  for (const char* title : {"Top Kb Uploaded", "Top Kb Downloaded", "Top Callers",
                            "Worst File Ratio", "Best File Ratio", "System Stats"}) {
    // The title is padded to 20 columns: "Top Callers" has 11 letters, so nine blanks fill it up
    // before " ... Ok.".
    char line[64];
    std::snprintf(line, sizeof line, "\xFE %-20s ... Ok.\n", title);
    EXPECT_NE(result.out.find(line), std::string::npos) << title;
  }
  for (const char* file : {"vl_kuls.bbs", "vl_kdls.bbs", "vl_calls.bbs", "vl_wrati.bbs",
                           "vl_brati.bbs", "vl_sys.bbs"})
    EXPECT_TRUE(test::exists(dir.file("out/") + file)) << file;

  // The baseline is kept: the next run does not start afresh.
  result = test::run_program_on_terminal(dir.path(), {"R", "maint", "USER.BBS", "out/"});
  EXPECT_EQ(result.out.find("First run"), std::string::npos);
  // With 100 records the count is drawn at 1, at 32, 64 and 96, and once more at the total. The
  // last one ends in a newline instead of a blank.
  std::string progress = std::string("\r\xFE Reading users [USER.BBS] ... [     1] ") + kBack +
                         "    32] " + kBack + "    64] " + kBack + "    96] " + kBack +
                         "   100]\n";
  EXPECT_NE(result.out.find(progress + "\n\xFE Generating files ...\n"), std::string::npos)
      << result.out;
}

// A single record must still be counted, and the word must be singular.
TEST_F(UserScanProgramTest, AFileOfOnlyItsFirstRecordEndsAtOne) {
  test::write_file(dir.file("ONE.BBS"), user_file(1));
  auto result = run_program(dir.path(), {"R", "maint", "ONE.BBS", "out/"});
  EXPECT_NE(result.out.find("[ONE.BBS] ... 1 record\n"), std::string::npos) << result.out;
}

// The first file in the list is good and the second is missing, so this shows that one bad file
// stops the run before any report is written.
TEST_F(UserScanProgramTest, AnUnopenableUserFileIsReportedAndNothingIsWritten) {
  auto result = run_program(dir.path(), {"R", "maint", "USER.BBS;GONE.BBS", "out/", "/fvl.log"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("! Error - cannot open user file! [GONE.BBS]: No such file or directory\n"),
            std::string::npos);
  EXPECT_EQ(result.out.find("Generating files"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
  std::string log = test::read_file(dir.file("vl.log"));
  size_t at = log.find("Error opening user file [GONE.BBS].");
  ASSERT_NE(at, std::string::npos) << log;
  // If the entry is on the log's first line, rfind gives npos, and adding 1 wraps to 0, the start
  // of that line.
  EXPECT_EQ(log[log.rfind('\n', at) + 1], '!');  // logged at the error level
}

// Screen output off silences the progress, not the error.
TEST_F(UserScanProgramTest, ErrorsAreShownWithScreenOutputOff) {
  auto result = run_program(dir.path(), {"R", "maint", "USER.BBS;GONE.BBS", "out/", "/x"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "");
  // Comparing the whole stream, not searching it, also proves that nothing else goes to the error
  // output.
  EXPECT_EQ(result.err, "! Error - cannot open user file! [GONE.BBS]: No such file or directory\n");
}

}  // namespace
}  // namespace velmor
