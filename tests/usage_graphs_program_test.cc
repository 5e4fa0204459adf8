// Whole-program tests of the usage reports: letters U, O, their "+" forms
// and N, the progress lines, and the row count saved back to the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/coding.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"

namespace velmor::test {
namespace {

constexpr size_t kUsageLinesAt = kMainBlockOffset + main_offset::usagelines;

bool has_peak_mark(const std::string& report) {
  std::vector<std::string> lines = plain_lines(report);
  // The bar rows lie between the three heading lines and the four foot lines.
  for (size_t i = 3; i + 5 < lines.size(); ++i)
    if (lines[i].find('\xC4') != std::string::npos) return true;
  return false;
}

class UsageGraphsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hour 3 is busy on one day of two: a peak mark above its bar.
    ScopedCwd cwd(dir_.path());
    write_usage_days(1, {at_hours({{3, 60}, {4, 30}}), at_hours({{4, 30}})});
  }

  // Each run starts from settings of the defaults (one line; 7, 30 and 90
  // days) asking for 3 rows, with no run yet, so that no day is rolled over.
  RunResult run(const std::string& letters, std::vector<std::string> switches = {}) {
    Settings s;
    settings_reset_main(s, Stamp{});
    s.usagelines = 3;
    auto image = encode_settings_file(s);
    write_file(dir_.file("velmor.cfg"), std::string(image.begin(), image.end()));
    std::vector<std::string> args{letters, "maint", "USER.BBS", "./"};
    args.insert(args.end(), switches.begin(), switches.end());
    return run_program(dir_.path(), args);
  }

  void remove_reports() {
    for (const char* name : {"vl_use1.bbs", "vl_use2.bbs", "vl_use3.bbs", "vl_01u1.bbs",
                             "vl_01u2.bbs", "vl_01u3.bbs", "vl_node.bbs"})
      std::remove(dir_.file(name).c_str());
  }

  ScopedTempDir dir_;
};

TEST_F(UsageGraphsProgramTest, LettersUAndOWriteTheGraphsAndFixTheRows) {
  RunResult r = run("o+u", {"/flog.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\xFE * System\n"
                       "\xFE Weekly Usage         ... Ok.\n"
                       "\xFE Monthly Usage        ... Ok.\n"
                       "\xFE Quarterly Usage      ... Ok.\n"
                       "\xFE * Node 1\n"
                       "\xFE Weekly Usage         ... Ok.\n"
                       "\xFE Monthly Usage        ... Ok.\n"
                       "\xFE Quarterly Usage      ... Ok.\n"),
            std::string::npos)
      << r.out;
  std::string log = read_file(dir_.file("log.txt"));
  EXPECT_NE(log.find(" * System\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" * Node 1\r\n"), std::string::npos) << log;

  std::string cfg = read_file(dir_.file("velmor.cfg"));
  ASSERT_EQ(cfg.size(), kSettingsFileSize);
  EXPECT_EQ(decode_i32(reinterpret_cast<const uint8_t*>(cfg.data()) + kUsageLinesAt), 16);
  // Heading, 16 bar rows, foot and the prompt line.
  EXPECT_EQ(plain_lines(read_file(dir_.file("vl_use1.bbs"))).size(), 3u + 16 + 4 + 1);
  EXPECT_EQ(plain_lines(read_file(dir_.file("vl_01u3.bbs"))).size(), 3u + 16 + 4 + 1);
}

TEST_F(UsageGraphsProgramTest, PlusAddsPeakMarksToItsOwnLetter) {
  struct Case {
    const char* letters;
    int system, node;  // -1: not written, 0: no marks, 1: marks
  } cases[] = {{"o+u", 0, 1}, {"u+", 1, -1}, {"O", -1, 0}, {"U+O", 1, 0}};
  for (const Case& c : cases) {
    remove_reports();
    ASSERT_EQ(run(c.letters, {"/x"}).exit_code, 0);
    for (auto [name, want] : {std::pair{"vl_use1.bbs", c.system}, {"vl_01u1.bbs", c.node}}) {
      bool written = exists(dir_.file(name));
      EXPECT_EQ(written, want >= 0) << c.letters << " " << name;
      if (written) {
        EXPECT_EQ(has_peak_mark(read_file(dir_.file(name))), want == 1)
            << c.letters << " " << name;
      }
    }
  }
}

TEST_F(UsageGraphsProgramTest, LetterNWritesTheNodeReport) {
  RunResult r = run("n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\xFE Node Usage           ... Ok.\n"), std::string::npos) << r.out;
  std::vector<std::string> lines = plain_lines(read_file(dir_.file("vl_node.bbs")));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_NE(lines[1].find("(Last  2 Days)"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[5].substr(4, 15), " Node  1    4% ");  // avg 120 / 24 = 5 over 2 days
}

}  // namespace
}  // namespace velmor::test
