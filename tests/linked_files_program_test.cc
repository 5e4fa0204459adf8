// Files a sysop has made symbolic links: reports linked into a web folder,
// a report folder that is a link, caller lists kept elsewhere. Run after run
// the links stay links and their targets hold what the run wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "formats/caller_list.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(LinkedFilesProgramTest, LinksStayLinksAndTheirTargetsHoldEachRun) {
  test::ScopedTempDir dir;
  auto file = [&](const std::string& name) { return dir.file(name); };
  test::write_file(file("velmor.ctl"),
                   "bbsname Test_BBS lines 1 timeout 0 lastcallers 10 calllistnewusers yes\n"
                   "callprivilnewb twit callprivilnolista hidden callprivilnolistb twit\n"
                   "callprivilmaskeda hidden callprivilmaskedb twit callprivilhidden hidden\n"
                   "calloptions no:-3 s:1 name:20\n");
  // The BBS writes the last-user file after the run before wrote today's
  // list (file times are real, the program's clock is faked).
  auto log_off = [&](const char* name, int hour) {
    test::UserSpec u;
    u.name = name;
    u.hour = hour;
    time_t now = std::time(nullptr);
    if (test::exists(file("velmor.dat"))) test::set_mtime(file("velmor.dat"), now - 100);
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
    test::set_mtime(file("LASTUS01.BBS"), now - 50);
  };
  auto run = [&](const char* when, const char* letters) {
    auto r = test::run_program_at(when, dir.path(),
                                  {letters, "LASTUS01.BBS", "USER.BBS", "misc/", "/n1", "/x"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  // The first calls make the lists; the sysop then moves them to data/
  // and links them back, and links two reports into web/ (not there yet).
  log_off("Ann", 9);
  run("2026-12-16 09:30:00", "_");
  log_off("Bob", 10);
  run("2026-12-16 10:30:00", "_");
  for (const char* folder : {"reports", "web", "data"}) ::mkdir(file(folder).c_str(), 0777);
  const std::vector<std::pair<std::string, std::string>> links = {
      {"misc", "reports"},
      {"lastcall.dat", "data/lastcall.dat"},
      {"velmor.dat", file("data/velmor.dat")},
      {"reports/vl_lastc.bbs", file("web/vl_lastc.bbs")},
      {"reports/vl_today.bbs", "../web/vl_today.bbs"},
  };
  for (const char* list : {"lastcall.dat", "velmor.dat"})
    ASSERT_EQ(::rename(file(list).c_str(), file(std::string("data/") + list).c_str()), 0);
  for (const auto& [name, target] : links)
    ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0) << name;

  // Two calls, each replacing both reports, the last callers and the
  // sorted list: the second finds what the first left.
  const char* callers[] = {"Cy", "Dee"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(callers[i]);
    log_off(callers[i], 11 + i);
    run(i == 0 ? "2026-12-16 11:30:00" : "2026-12-16 12:30:00", "ATS");
    for (const auto& link : links) EXPECT_TRUE(is_link(file(link.first))) << link.first;
    for (const char* list : {"data/lastcall.dat", "data/velmor.dat"}) {
      auto names = test::names_of(test::decode_list(test::read_file(file(list))));
      EXPECT_EQ(std::count(names.begin(), names.end(), callers[i]), 1) << list;
    }
    for (const char* report : {"web/vl_lastc.bbs", "web/vl_today.bbs"})
      EXPECT_NE(test::read_file(file(report)).find(callers[i]), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace velmor
