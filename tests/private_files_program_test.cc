// What holds callers' names is as private as the BBS's user file, whatever
// the umask: the store and its log, the lists, the usage files, the settings and the
// log; the reports stay readable by all, and a file the sysop opened up on
// purpose keeps its mode.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

int mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(PrivateFilesProgramTest, FilesWithNamesAreAsPrivateAsTheUserFile) {
  const mode_t umask_before = ::umask(022);
  struct Case {
    int user_file;   // the user file's mode; -1: none
    int names_mode;  // what the files with names get
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0400, 0600}, {-1, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_file);
    test::BbsDir dir;
    if (c.user_file >= 0) {
      test::write_file(dir.file("USER.BBS"), std::string(240, '\0'));
      ASSERT_EQ(::chmod(dir.file("USER.BBS").c_str(), static_cast<mode_t>(c.user_file)), 0);
    }
    test::write_file(dir.file("velmor.ctl"), "lines 1\r\nlastcallers 5\r\ncallprivilnolista hidden\r\n"
                                             "callprivilnolistb twit\r\ncallprivilmaskeda hidden\r\n"
                                             "callprivilmaskedb twit\r\ncallprivilhidden hidden\r\n");
    // Two calls: the second run keeps the lists' previous versions in the
    // spare folder, names and all.
    const struct {
      const char* name;
      int hour;
      const char* run_at;
    } calls[] = {{"Ann", 10, "2026-12-16 10:30:00"}, {"Bob", 11, "2026-12-16 11:30:00"}};
    for (const auto& call : calls) {
      test::write_file(dir.file("LASTUS01.BBS"),
                       test::encode_user(test::make_user(
                           test::call_on(call.name, 2026, 12, 16, call.hour, 0, 20, 7))));
      auto r = test::run_program_at(call.run_at, dir.path(),
                                    {"TU", "LASTUS01.BBS", "USER.BBS", "./", "/n1", "/flog.txt"});
      ASSERT_TRUE(r.exit_code == 0 || (c.user_file == 0400 && r.exit_code == 3)) << r.err;
    }
    for (const char* name : {"velmor.db", "velmor.db-wal", "velmor.db-shm", "velmor.dat",
                             "lastcall.dat", "USAGE01.DAT", "velmor.cfg", "velmor.ctk", "log.txt",
                             ".velmor-spare/velmor.dat", ".velmor-spare/lastcall.dat",
                             ".velmor-spare/USAGE01.DAT"})
      EXPECT_EQ(mode_of(dir.file(name)), c.names_mode) << name;
    for (const char* name : {"vl_today.bbs", "vl_use1.bbs"})
      EXPECT_EQ(mode_of(dir.file(name)), 0644) << name;
  }
  // Opened up by the sysop, a list stays as open when it is written again.
  test::BbsDir dir;
  test::write_file(dir.file("LASTUS01.BBS"),
                   test::encode_user(test::make_user(test::call_on("Ann", 2026, 12, 16, 10, 0, 20, 7))));
  ASSERT_EQ(test::run_program_at("2026-12-16 10:30:00", dir.path(),
                                 {"-", "LASTUS01.BBS", "USER.BBS", "./", "/n1"})
                .exit_code,
            0);
  ASSERT_EQ(::chmod(dir.file("velmor.dat").c_str(), 0640), 0);
  test::write_file(dir.file("LASTUS01.BBS"),
                   test::encode_user(test::make_user(test::call_on("Bob", 2026, 12, 16, 11, 0, 20, 3))));
  ASSERT_EQ(test::run_program_at("2026-12-16 11:30:00", dir.path(),
                                 {"-", "LASTUS01.BBS", "USER.BBS", "./", "/n1"})
                .exit_code,
            0);
  EXPECT_EQ(mode_of(dir.file("velmor.dat")), 0640);
  ::umask(umask_before);
}

}  // namespace
}  // namespace velmor
