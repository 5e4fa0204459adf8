// A sysop's first days, through the built program: a new BBS set up as
// examples/maximus/ says shows a framed report behind every option of the
// example menu from its first nightly run, and the statistics' averages
// count the days up to each run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/caller_fixture.h"
#include "tests/test_util.h"
#include "view/display_reader.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kPrivNormal = 2;

std::string example(const std::string& name) {
  return test::source_dir() + "/examples/maximus/" + name;
}

// The letters the example nightly script gives the program.
std::string nightly_letters() {
  std::smatch m;
  std::string script = test::read_file(example("velmor-nightly.sh"));
  if (!std::regex_search(script, m, std::regex(R"(LETTERS:-([A-Za-z+]+))"))) return {};
  return m[1];
}

// The display files the example menu offers, relative to the BBS's folder
// and without their ".bbs"; comment lines (%) left out.
std::vector<std::string> menu_files() {
  std::vector<std::string> files;
  std::istringstream menus(test::read_file(example("velmor-menus.ctl")));
  const std::regex display_file(R"(^\s*Display_File\s+(\S+))");
  for (std::string line; std::getline(menus, line);) {
    std::smatch m;
    if (std::regex_search(line, m, display_file)) files.push_back(m[1]);
  }
  return files;
}

std::string text_of_line(const ScreenLine& line) {
  std::string text;
  for (const Cell& c : line) text.push_back(static_cast<char>(c.ch));
  return text;
}

// A new BBS (only the sysop in its user file, no call yet) set up as the
// examples say: the example control file in velmor/, the reports in
// etc/misc/. After the first nightly run every report the example menu
// names is there, and a caller sees a framed screen ending in its prompt.
TEST(FirstDaysProgramTest, EveryMenuOptionShowsAFrameAfterANewSystemsFirstNight) {
  std::string letters = nightly_letters();
  ASSERT_FALSE(letters.empty()) << "no LETTERS:-... in velmor-nightly.sh";
  std::vector<std::string> files = menu_files();
  ASSERT_FALSE(files.empty());

  test::ScopedTempDir bbs;
  fs::create_directories(bbs.file("velmor"));
  fs::create_directories(bbs.file("etc/misc"));
  fs::copy_file(example("velmor.ctl"), bbs.file("velmor/velmor.ctl"));
  test::UserSpec sysop;
  sysop.name = "Joe Sysop";
  sysop.priv = 10;
  test::write_file(bbs.file("etc/user.bbs"), test::encode_user(test::make_user(sysop)));

  test::RunResult r = test::run_program_at(
      "2026-12-17 00:05:00", bbs.file("velmor"),
      {letters, "maint", "../etc/user.bbs", "../etc/misc/", "/x"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::string path = bbs.file(name + ".bbs");
    ASSERT_TRUE(test::exists(path));
    Screen screen = read_display(test::read_file(path), kPrivNormal);
    EXPECT_EQ(screen.skipped_count, 0u);
    ASSERT_FALSE(screen.pages.empty());
    const Page& page = screen.pages.front();
    EXPECT_EQ(page.end, PageEnd::kPressEnter);
    ASSERT_GE(page.lines.size(), 4u);
    std::string top = text_of_line(page.lines.front());
    EXPECT_EQ(top.substr(top.find_first_not_of(' '), 1), "\xDA") << top;
    bool bottom = false, inside = false;
    for (const ScreenLine& line : page.lines) {
      std::string text = text_of_line(line);
      size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      bottom = bottom || text[first] == '\xC0';
      inside = inside || (text[first] == '\xB3' && text.find('\xB3', first + 1) != std::string::npos);
    }
    EXPECT_TRUE(bottom);
    EXPECT_TRUE(inside);
  }
  // Letter R's reports say why they list nobody.
  for (const char* name : {"vl_sys", "vl_calls", "vl_kuls", "vl_kdls", "vl_brati", "vl_wrati"}) {
    std::string path = bbs.file(std::string("etc/misc/") + name + ".bbs");
    EXPECT_NE(test::read_file(path).find(" No users to list yet."), std::string::npos) << name;
  }
}

// Nightly runs only, on four nights in a row, a user calling ten times a
// day: the averages are taken over the days up to each run (1, 1, 2, 3),
// so each night shows 10 calls a day, in the JSON and in the display file.
TEST(FirstDaysProgramTest, StatisticsAverageOverTheDaysUpToThisRun) {
  test::BbsDir dir;
  test::write_file(dir.file("velmor.ctl"), "bbsname Test_BBS lines 1 timeout 0\n");
  const char* nights[] = {"2026-12-16", "2026-12-17", "2026-12-18", "2026-12-19"};
  const double days[] = {1, 1, 2, 3};
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(nights[n]);
    test::UserSpec sysop, ann;
    sysop.name = "Joe Sysop";
    ann.name = "Ann";
    ann.calls = 10 * (n + 1);
    test::write_file(dir.file("USER.BBS"), test::encode_user(test::make_user(sysop)) +
                                               test::encode_user(test::make_user(ann)));
    test::RunResult r = test::run_program_at(std::string(nights[n]) + " 00:05:00", dir.path(),
                                             {"RJ", "maint", "USER.BBS", "./", "/x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    Json stats = Json::parse(test::read_file(dir.file("vl_stats.json")))["statistics"];
    // The runs' clocks go on from their start: a second between two runs'
    // moments is a hundred-thousandth of a day.
    EXPECT_NEAR(stats["days"].get<double>(), days[n], 0.001);
    if (n == 0) continue;  // the first night only sets the baseline
    double per_day = stats["calls"]["per_day"].get<double>();
    EXPECT_NEAR(per_day, 10.0, 0.05);
    char cell[16];
    std::snprintf(cell, sizeof cell, " %.1f ", per_day);
    std::string calls_row;
    Screen sys = read_display(test::read_file(dir.file("vl_sys.bbs")), kPrivNormal);
    for (const ScreenLine& line : sys.pages.front().lines) {
      std::string text = text_of_line(line);
      if (text.find(" Calls ") != std::string::npos) calls_row = text;
    }
    EXPECT_NE(calls_row.find(cell), std::string::npos) << cell << "\n" << calls_row;
  }
}

}  // namespace
}  // namespace velmor
