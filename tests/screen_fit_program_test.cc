// Every report made with the example control files fits the 24-line screen
// that Maximus gives a new user, who sees the BBS's own More prompt after 23
// lines: no page has more than 22 line ends before its prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "formats/max_user.h"
#include "tests/test_util.h"
#include "tests/usage_fixture.h"
#include "tool/sample_bbs.h"
#include "tool/sample_files.h"
#include "view/display_reader.h"

namespace velmor::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMostLineEnds = 22;
constexpr int kPrivNormal = 2;

// `count` calls of the sample as a caller list file, with node and speed.
std::string caller_list(const SampleBbs& bbs, size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    CallerRecord c = bbs.calls[i % bbs.calls.size()].caller;
    c.line = 1;
    c.baud = bbs.calls[i % bbs.calls.size()].speed;
    bytes += std::string(kMaxUserSize, '\0');
    encode_max_user(c, reinterpret_cast<uint8_t*>(bytes.data() + bytes.size() - kMaxUserSize));
  }
  return bytes;
}

// Reports made from the sample BBS with a control file: the top lists from
// its users, 40 of today's callers (three pages), 15 last callers, no
// yesterday yet, and a week of busy hours on `nodes` nodes.
std::vector<fs::path> make_reports(const ScopedTempDir& dir, const std::string& ctl, int nodes) {
  SampleOptions o;
  o.users = 80;
  o.old_users = 10;
  o.nodes = nodes;
  o.days = 2;
  SampleBbs bbs = make_sample_bbs(o);
  std::string copied, error;
  EXPECT_TRUE(write_sample_bbs(bbs, o, dir.path(), {ctl}, false, copied, error)) << error;
  EXPECT_EQ(copied, ctl);
  write_file(dir.file("velmor.dat"), caller_list(bbs, 40));
  write_file(dir.file("lastcall.dat"), caller_list(bbs, 15));
  {
    ScopedCwd cwd(dir.path());
    for (int node = 1; node <= nodes; ++node)
      write_usage_days(node, std::vector<UsageRow>(7, at_hours({{9, 20}, {20, 50}, {21, 60}})));
  }
  fs::create_directory(dir.file("reports"));
  RunResult r =
      run_program(dir.path(), {"RATYU+O+NI", "maint", "USER.BBS;OLDUSER.BBS", "reports/"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::vector<fs::path> reports;
  for (const auto& entry : fs::directory_iterator(dir.file("reports")))
    if (entry.path().extension() == ".bbs") reports.push_back(entry.path());
  return reports;
}

// Line ends before the prompt of each page of a report, as a caller of
// `priv` sees it (real-name rows are for sysops only).
std::vector<size_t> line_ends_before_prompts(const std::string& bytes, int priv) {
  std::vector<size_t> counts;
  for (const Page& page : read_display(bytes, priv).pages) {
    // The prompt stands on the row after the last line end.
    if (page.end != PageEnd::kNone) counts.push_back(page.lines.size() - 1);
  }
  return counts;
}

TEST(ScreenFitProgramTest, EveryPageOfTheExampleControlFilesFitsTwentyFourLines) {
  for (const char* example : {"examples/velmor.ctl", "examples/maximus/velmor.ctl"}) {
    SCOPED_TRACE(example);
    ScopedTempDir dir;
    // The node report of 5 nodes is the tallest that the files say fits.
    std::vector<fs::path> reports = make_reports(dir, source_dir() + "/" + example, 5);
    // 14 reports and 3 graphs a node.
    EXPECT_EQ(reports.size(), 14u + 3 * 5);
    for (const fs::path& report : reports) {
      const std::string bytes = read_file(report.string());
      for (int priv : {kPrivNormal, kPrivSysop}) {
        std::vector<size_t> pages = line_ends_before_prompts(bytes, priv);
        ASSERT_FALSE(pages.empty()) << report.filename() << " has no prompt";
        for (size_t p = 0; p < pages.size(); ++p)
          EXPECT_LE(pages[p], kMostLineEnds)
              << report.filename() << " page " << p + 1 << " for privilege " << priv;
        if (report.filename() == "vl_today.bbs") {
          EXPECT_EQ(pages.size(), 3u);
        }
        if (report.filename() == "vl_node.bbs") {
          EXPECT_EQ(pages.front(), kMostLineEnds - 1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmor::test
