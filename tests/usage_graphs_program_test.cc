// Whole-program tests of the usage reports: letters U, O, their "+" forms
// and N, the progress lines, and the row count saved back to the settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/coding.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"

namespace velmor::test {
namespace {

constexpr size_t kUsageLinesAt = kMainBlockOffset + main_offset::usagelines;

// Whether a graph has a bar in hour `h`: margin, border, label and axis take
// 12 columns, then two for an even hour and three for an odd one, and one
// blank after hour 11.
bool has_bar_in_hour(const std::string& report, int h) {
  size_t at = 12 + static_cast<size_t>(h / 2) * 5 + (h % 2 ? 2 : 0) + (h >= 12 ? 1 : 0);
  for (const std::string& line : plain_lines(report))
    if (line.size() > at && line[at] == '\xDB') return true;
  return false;
}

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

// Nodes 1, 2 and 10 (node 10 kept for the sysop) with `lines 3`: node 10
// has had a call, so its minutes are in the system graphs, the node report
// and the JSON, and its own graphs are written.
TEST(UsageGraphsNodesProgramTest, ANodeAboveLinesWithCallsIsInEveryUsageReport) {
  BbsDir dir;
  write_file(dir.file("velmor.ctl"), "bbsname Test_BBS lines 3 timeout 0\n");
  UserSpec sysop;
  sysop.name = "The Sysop";
  write_file(dir.file("USER.BBS"), encode_user(make_user(sysop)));
  // Each node alone in its hour: node 10 in hour 20.
  const std::pair<int, int> calls[] = {{1, 9}, {2, 10}, {10, 20}};
  for (auto [node, hour] : calls) {
    UserSpec u;
    u.name = "Caller " + std::to_string(node);
    u.hour = hour;
    u.onfor = 30;
    char last[16], when[32];
    std::snprintf(last, sizeof last, "LASTUS%02X.BBS", static_cast<unsigned>(node));
    std::snprintf(when, sizeof when, "2026-12-16 %02d:45:00", hour);
    write_file(dir.file(last), encode_user(make_user(u)));
    RunResult r = run_program_at(when, dir.path(),
                                 {"-", last, "USER.BBS", "./", "/n" + std::to_string(node), "/x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  RunResult r = run_program_at("2026-12-16 23:00:00", dir.path(),
                               {"UONJ", "maint", "USER.BBS", "./", "/x"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_TRUE(exists(dir.file("USAGE0A.DAT")));
  for (const char* name : {"vl_0Au1.bbs", "vl_0Au2.bbs", "vl_0Au3.bbs"})
    EXPECT_TRUE(exists(dir.file(name))) << name;
  EXPECT_TRUE(has_bar_in_hour(read_file(dir.file("vl_use1.bbs")), 20));
  EXPECT_TRUE(has_bar_in_hour(read_file(dir.file("vl_0Au1.bbs")), 20));
  EXPECT_FALSE(has_bar_in_hour(read_file(dir.file("vl_01u1.bbs")), 20));
  std::string node_report;
  for (const std::string& line : plain_lines(read_file(dir.file("vl_node.bbs"))))
    node_report += line + "\n";
  EXPECT_NE(node_report.find(" Node 10 "), std::string::npos) << node_report;

  // Nodes 1 to lines, then node 10; the system adds them all.
  using Json = nlohmann::json;
  Json j = Json::parse(read_file(dir.file("vl_stats.json")));
  const Json& week = j["usage"][0];
  EXPECT_EQ(week["system"]["minutes"][20].get<int>(), 30);
  EXPECT_EQ(week["system"]["minutes"][9].get<int>(), 30);
  std::vector<int> numbers;
  for (const Json& n : week["nodes"]) numbers.push_back(n["node"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 10}));
  EXPECT_EQ(week["nodes"][3]["usage"]["minutes"][20].get<int>(), 30);
  numbers.clear();
  for (const Json& n : j["nodes"]["nodes"]) numbers.push_back(n["node"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 10}));
  char figure[32];
  std::snprintf(figure, sizeof figure, " Node 10  %3ld%%",
                j["nodes"]["nodes"][3]["average_percent"].get<long>());
  EXPECT_NE(node_report.find(figure), std::string::npos) << figure;
}

}  // namespace
}  // namespace velmor::test
