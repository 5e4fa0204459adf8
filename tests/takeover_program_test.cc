// The first run of this version in a working folder that the version
// before the store left (tests/fixtures/earlier_folder): it takes the
// folder over and goes on as that version would have, file for file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

TEST(TakeoverProgramTest, NextCallIsTakenInAsTheEarlierVersionWould) {
  test::ScopedTempDir dir;
  const std::string fixture = test::source_dir() + "/tests/fixtures/earlier_folder";
  fs::copy(fixture + "/before", dir.path());
  test::write_file(dir.file("LASTUS01.BBS"), test::read_file(fixture + "/after/LASTUS01.BBS"));
  auto r = test::run_program_at(
      "2026-12-16 10:50:00", dir.path(),
      {"T", "LASTUS01.BBS", "USER.BBS", "./", "/n1", "/b28800", "/flog.txt", "/l9"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  for (const char* name : {kTodayFile, kYesterdayFile, kLastCallersFile, "USAGE01.DAT", "USAGE02.DAT"})
    EXPECT_EQ(test::read_file(dir.file(name)), test::read_file(fixture + "/after/" + name)) << name;
  std::string want_cfg = test::read_file(fixture + "/after/velmor.cfg");
  std::string got_cfg = test::read_file(dir.file("velmor.cfg"));
  for (size_t field : {main_offset::totalonfor, main_offset::newusers})
    EXPECT_EQ(test::main_u32(got_cfg, field), test::main_u32(want_cfg, field)) << field;
  for (const std::string& gone : {std::string(kEarlierIdsFile), std::string(kEarlierJournal),
                                  earlier_inbox_name(1), earlier_inbox_name(2)})
    EXPECT_FALSE(test::exists(dir.file(gone))) << gone;
  std::string log = test::read_file(dir.file("log.txt"));
  EXPECT_NE(log.find("Taking the earlier files into the store [velmor.db]: 2 calls of the lists, "
                     "the usage of 2 nodes, 1 calls waiting."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Taking in the call of Cy on node 1, kept 16/12/2026 at 10:25:00"),
            std::string::npos);

  // Every node's last call is known: a run for each adds nobody.
  std::string today = test::read_file(dir.file(kTodayFile));
  for (int node : {1, 2}) {
    std::string last = "LASTUS0" + std::to_string(node) + ".BBS";
    auto again = test::run_program_at("2026-12-16 11:00:00", dir.path(),
                                      {"T", last, "USER.BBS", "./", "/n" + std::to_string(node)});
    EXPECT_EQ(again.exit_code, 0) << again.err;
  }
  EXPECT_EQ(test::read_file(dir.file(kTodayFile)), today);
}

}  // namespace
}  // namespace velmor
