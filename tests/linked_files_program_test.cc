// Files a sysop has made symbolic links: reports linked into a web folder,
// a report folder that is a link, caller lists kept elsewhere. Run after run
// the links stay links and their targets hold what the run wrote. A link
// somebody else planted in a shared report folder is left alone.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "formats/caller_list.h"
#include "platform/file_replace.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A BBS whose caller logs off before each run (file times are real, the
// program's clock is faked).
class LinkedFilesProgramTest : public ::testing::Test {
 protected:
  LinkedFilesProgramTest() {
    test::write_file(file("velmor.ctl"),
                     "bbsname Test_BBS lines 1 timeout 0 lastcallers 10 calllistnewusers yes\n"
                     "callprivilnewb twit callprivilnolista hidden callprivilnolistb twit\n"
                     "callprivilmaskeda hidden callprivilmaskedb twit callprivilhidden hidden\n"
                     "calloptions no:-3 s:1 name:20\n");
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }

  // The BBS writes the last-user file after the run before wrote today's
  // list.
  void log_off(const char* name, int hour) {
    test::UserSpec u;
    u.name = name;
    u.hour = hour;
    time_t now = std::time(nullptr);
    if (test::exists(file("velmor.dat"))) test::set_mtime(file("velmor.dat"), now - 100);
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
    test::set_mtime(file("LASTUS01.BBS"), now - 50);
  }

  test::RunResult run(const char* when, const char* letters, const char* report_dir,
                      int exit_code = 0) {
    auto r = test::run_program_at(when, dir_.path(),
                                  {letters, "LASTUS01.BBS", "USER.BBS", report_dir, "/n1", "/x",
                                   "/fvelmor.log"});
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    return r;
  }

 private:
  test::ScopedTempDir dir_;
};

TEST_F(LinkedFilesProgramTest, LinksStayLinksAndTheirTargetsHoldEachRun) {
  // The first calls make the lists and the store; the sysop then moves
  // them to data/ and links them back, and links two reports into web/
  // (not there yet).
  log_off("Ann", 9);
  run("2026-12-16 09:30:00", "_", "misc/");
  log_off("Bob", 10);
  run("2026-12-16 10:30:00", "_", "misc/");
  for (const char* folder : {"reports", "web", "data"}) ::mkdir(file(folder).c_str(), 0777);
  const std::vector<std::pair<std::string, std::string>> links = {
      {"misc", "reports"},
      {"lastcall.dat", "data/lastcall.dat"},
      {"velmor.dat", file("data/velmor.dat")},
      {"velmor.db", "data/velmor.db"},
      {"reports/vl_lastc.bbs", file("web/vl_lastc.bbs")},
      {"reports/vl_today.bbs", "../web/vl_today.bbs"},
  };
  for (const char* list : {"lastcall.dat", "velmor.dat", "velmor.db"})
    ASSERT_EQ(::rename(file(list).c_str(), file(std::string("data/") + list).c_str()), 0);
  // The store's log goes with it (docs/store.md), not linked.
  for (const char* log : {"velmor.db-wal", "velmor.db-shm"})
    ASSERT_EQ(::rename(file(log).c_str(), file(std::string("data/") + log).c_str()), 0);
  for (const auto& [name, target] : links)
    ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0) << name;

  // Two calls, each replacing both reports, the last callers and the
  // sorted list: the second finds what the first left.
  const char* callers[] = {"Cy", "Dee"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(callers[i]);
    log_off(callers[i], 11 + i);
    run(i == 0 ? "2026-12-16 11:30:00" : "2026-12-16 12:30:00", "ATS", "misc/");
    for (const auto& link : links) EXPECT_TRUE(is_link(file(link.first))) << link.first;
    for (const char* list : {"data/lastcall.dat", "data/velmor.dat"}) {
      auto names = test::names_of(test::decode_list(test::read_file(file(list))));
      EXPECT_EQ(std::count(names.begin(), names.end(), callers[i]), 1) << list;
    }
    for (const char* report : {"web/vl_lastc.bbs", "web/vl_today.bbs"})
      EXPECT_NE(test::read_file(file(report)).find(callers[i]), std::string::npos) << report;
    // The store is where its link leads, its log beside it.
    EXPECT_FALSE(test::exists(file("velmor.db-wal")));
  }
}

constexpr uid_t kNobody = 65534;

std::string stranger() {
  const passwd* nobody = ::getpwuid(kNobody);
  return nobody ? nobody->pw_name : "uid 65534";
}

int mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// `link` to a private file of the sysop's, planted by another user.
void plant(const std::string& link, const std::string& secret) {
  test::write_file(secret, "the sysop's own");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
}

// Another user plants today's report in a report folder all may write
// (sticky, as /tmp is) as a link to a private file of the sysop's.
TEST_F(LinkedFilesProgramTest, AStrangersLinkInASharedFolderIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only: the test gives a link to another user";
  const std::string secret = file("private/secret"), link = file("shared/vl_today.bbs");
  ASSERT_EQ(::mkdir(file("shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(file("shared").c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(file("private").c_str(), 0700), 0);
  plant(link, secret);

  log_off("Ann", 9);
  auto r = run("2026-12-16 09:30:00", "AT", "shared/", 3);
  const std::string refusal = "[shared/vl_today.bbs]: link [shared/vl_today.bbs] of user " +
                              stranger() + " not followed: it belongs neither to the run's user "
                              "(root) nor to its folder's owner (root)";
  EXPECT_NE(r.err.find("! Not writing report Today's Callers " + refusal), std::string::npos)
      << r.err;
  auto log = test::log_messages(test::read_file(file("velmor.log")));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
    return line == "!Not writing report Today's Callers " + refusal + ".";
  })) << test::read_file(file("velmor.log"));
  EXPECT_EQ(test::read_file(secret), "the sysop's own");
  EXPECT_EQ(mode_of(secret), 0600);
  EXPECT_FALSE(test::exists(file(std::string("private/") + kSpareFolder)));
  EXPECT_TRUE(is_link(link));
  // The other reports are written, and so is the call.
  EXPECT_NE(test::read_file(file("shared/vl_lastc.bbs")).find("Ann"), std::string::npos);

  // The sysop's own link there is followed; the file keeps its mode.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  log_off("Bob", 10);
  run("2026-12-16 10:30:00", "AT", "shared/");
  EXPECT_NE(test::read_file(secret).find("Bob"), std::string::npos);
  EXPECT_EQ(mode_of(secret), 0600);
  EXPECT_TRUE(is_link(link));
}

// The same in a working folder all may write: a list's planted link is left
// alone, and so is the file it names; the call is in the store, and the
// first run after the link is gone writes the list.
TEST_F(LinkedFilesProgramTest, AStrangersLinkForAListIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only: the test gives a link to another user";
  ASSERT_EQ(::chmod(path().c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(file("private").c_str(), 0700), 0);
  plant(file("lastcall.dat"), file("private/secret"));
  log_off("Ann", 9);
  auto r = run("2026-12-16 09:30:00", "_", "./", 3);
  EXPECT_NE(r.err.find("! Not writing [lastcall.dat] from the store: link [lastcall.dat] of user " +
                       stranger() + " not followed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::read_file(file("private/secret")), "the sysop's own");
  EXPECT_EQ(test::names_of(test::decode_list(test::read_file(file("velmor.dat")))),
            std::vector<std::string>{"Ann"});

  ASSERT_EQ(::unlink(file("lastcall.dat").c_str()), 0);
  run("2026-12-16 09:40:00", "_", "./");
  auto names = test::names_of(test::decode_list(test::read_file(file("lastcall.dat"))));
  EXPECT_EQ(names, std::vector<std::string>{"Ann"});
}

// Another user plants the store, or the log SQLite keeps beside it, in a
// working folder all may write: the store is not opened through the link,
// the file it names stays as it was, and the run says so and stops; the
// first run after the link is gone keeps the call and takes it in.
TEST_F(LinkedFilesProgramTest, AStrangersLinkForTheStoreIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only: the test gives a link to another user";
  for (const char* planted : {"velmor.db", "velmor.db-wal"}) {
    SCOPED_TRACE(planted);
    ASSERT_EQ(::chmod(path().c_str(), 01777), 0);
    ::mkdir(file("private").c_str(), 0700);
    for (const char* store : {"velmor.db", "velmor.db-wal", "velmor.db-shm"})
      std::remove(file(store).c_str());
    plant(file(planted), file("private/secret"));
    log_off("Ann", 9);
    auto r = run("2026-12-16 09:30:00", "_", "./", 1);
    EXPECT_NE(r.err.find("! Cannot keep the call of Ann in the store [velmor.db]: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::read_file(file("private/secret")), "the sysop's own");
    EXPECT_TRUE(is_link(file(planted)));

    ASSERT_EQ(::unlink(file(planted).c_str()), 0);
    run("2026-12-16 09:40:00", "_", "./");
    EXPECT_EQ(test::names_of(test::decode_list(test::read_file(file("velmor.dat")))),
              std::vector<std::string>{"Ann"});
  }
}

}  // namespace
}  // namespace velmor
