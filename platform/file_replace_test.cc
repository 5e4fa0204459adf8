#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_util.h"

namespace velmor {
namespace {

TEST(FileReplaceTest, EachDurabilityReplacesTheWholeFile) {
  for (Durability d : {Durability::kSynced, Durability::kRenameOnly, Durability::kSpare}) {
    test::ScopedTempDir dir;
    std::string path = dir.file("vl_today.bbs");
    // No old file yet, then a longer one, then a shorter one.
    for (std::string contents : {"first report", "a much longer second report", "third"}) {
      ASSERT_TRUE(replace_file(path, contents.data(), contents.size(), d));
      EXPECT_EQ(test::read_file(path), contents);
    }
    EXPECT_FALSE(test::exists(replacement_path(path)));
  }
}

TEST(FileReplaceTest, SpareHoldsThePreviousContentsAndReadersKeepTheirs) {
  test::ScopedTempDir dir;
  std::string path = dir.file("vl_use1.bbs");
  std::string spare = dir.file(std::string(kSpareFolder) + "/vl_use1.bbs");
  ASSERT_TRUE(replace_file(path, "one", 3, Durability::kSpare));
  auto reader = open_file(path, OpenMode::kRead, Share::kDenyNone);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(replace_file(path, "two!", 4, Durability::kSpare));
  EXPECT_EQ(test::read_file(path), "two!");
  EXPECT_EQ(test::read_file(spare), "one");
  char buf[8] = {};
  EXPECT_EQ(reader->read(buf, sizeof buf), 3u);  // the file it opened, whole
  EXPECT_EQ(std::string(buf, 3), "one");
  // While a reader holds the spare, an ordinary temporary file serves.
  ASSERT_TRUE(replace_file(path, "3", 1, Durability::kSpare));
  EXPECT_EQ(test::read_file(path), "3");
  EXPECT_EQ(test::read_file(spare), "one");
  reader->close();
  ASSERT_TRUE(replace_file(path, "four", 4, Durability::kSpare));
  EXPECT_EQ(test::read_file(path), "four");
  EXPECT_EQ(test::read_file(spare), "3");
}

TEST(FileReplaceTest, HeldFileIsWrittenInPlaceWhereNoTemporaryCanBeMade) {
  test::ScopedTempDir dir;
  std::string path = dir.file("lastcall.dat");
  test::write_file(path, "old contents");
  // A directory in the way of the temporary name: no temporary file.
  ASSERT_EQ(::mkdir(replacement_path(path).c_str(), 0700), 0);
  auto held = open_file(path, OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(held);
  ASSERT_TRUE(replace_held_file(*held, path, "new", 3));
  held->close();
  EXPECT_EQ(test::read_file(path), "new");
}

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A sysop links a report (or a list) to a web folder. Replaced twice in a
// row, as by two runs, the file at the end of the links holds the new
// bytes and every link stays a link.
TEST(FileReplaceTest, LinksAreReplacedAtTheirTargetAndStayLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target ("@" the folder)
    std::string target;                                      // where the bytes end up
  };
  const Case cases[] = {
      {"absolute link", {{"misc/vl_info.bbs", "@/web/vl_info.bbs"}}, "web/vl_info.bbs"},
      {"relative link", {{"misc/vl_info.bbs", "../web/vl_info.bbs"}}, "web/vl_info.bbs"},
      {"link chain",
       {{"misc/vl_info.bbs", "../mid/vl_info.bbs"}, {"mid/vl_info.bbs", "@/mid/next.bbs"},
        {"mid/next.bbs", "../web/vl_info.bbs"}},
       "web/vl_info.bbs"},
      {"linked folder", {{"misc", "web"}}, "web/vl_info.bbs"},
      {"dangling link", {{"misc/vl_info.bbs", "../web/new.bbs"}}, "web/new.bbs"},
  };
  for (Durability d : {Durability::kSynced, Durability::kRenameOnly, Durability::kSpare}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", durability " + std::to_string(static_cast<int>(d)));
      test::ScopedTempDir dir;
      for (const char* folder : {"misc", "mid", "web"}) ::mkdir(dir.file(folder).c_str(), 0777);
      if (c.target != "web/new.bbs") test::write_file(dir.file(c.target), "old");
      for (const auto& [name, to] : c.links) {
        if (name == "misc") ::rmdir(dir.file(name).c_str());
        std::string target = to[0] == '@' ? dir.path() + to.substr(1) : to;
        ASSERT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
      }
      const std::string path = dir.file("misc/vl_info.bbs");
      for (std::string contents : {"the first run's report", "second"}) {
        // Opened through the name as a run opens it, held meanwhile.
        auto held = open_file(path, OpenMode::kCreateKeep, Share::kDenyReadWrite);
        ASSERT_TRUE(held);
        ASSERT_TRUE(replace_held_file(*held, path, contents.data(), contents.size(), d));
        held->close();
        EXPECT_EQ(test::read_file(dir.file(c.target)), contents);
        EXPECT_EQ(test::read_file(path), contents);
        for (const auto& link : c.links) EXPECT_TRUE(is_link(dir.file(link.first))) << link.first;
        EXPECT_FALSE(test::exists(replacement_path(dir.file(c.target))));
      }
    }
  }
}

TEST(FileReplaceTest, LinksThatLeadNowhereAreNotReplaced) {
  test::ScopedTempDir dir;
  struct Case {
    const char* what;
    std::string name, target;
  } cases[] = {
      {"target in a missing folder", "vl_info.bbs", "gone/vl_info.bbs"},
      {"loop", "vl_loop.bbs", "vl_loop.bbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.name);
    ASSERT_EQ(::symlink(c.target.c_str(), path.c_str()), 0);
    for (Durability d : {Durability::kSynced, Durability::kSpare})
      EXPECT_FALSE(replace_file(path, "new", 3, d));
    EXPECT_TRUE(is_link(path));
  }
  EXPECT_FALSE(test::exists(dir.file("gone")));
}

constexpr uid_t kNobody = 65534;

std::string name_of_user(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

int mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A report in a folder others may write, linked to a private file of the
// sysop's outside it: followed only when the link is the run's user's or
// the folder owner's, and the folder is sticky or not writable by all.
TEST(FileReplaceTest, LinksAreFollowedOnlyWhereNobodyElseCouldHavePutThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    const char* refusal;  // nullptr: followed
  };
  const Case cases[] = {
      {"own link, private folder", 0755, 0, 0, nullptr},
      {"own link, sticky folder all may write", 01777, 0, 0, nullptr},
      {"folder owner's link, sticky folder", 01777, kNobody, kNobody, nullptr},
      {"stranger's link, sticky folder", 01777, 0, kNobody,
       "it belongs neither to the run's user (root) nor to its folder's owner (root)"},
      {"stranger's link, folder its group may write", 0775, 0, kNobody, "belongs neither"},
      {"stranger's link, private folder", 0755, 0, kNobody, "belongs neither"},
      {"own link, folder all may write, not sticky", 0777, 0, 0,
       "may be written by all and is not sticky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedTempDir dir;
    const std::string shared = dir.file("shared"), secret = dir.file("private/secret");
    const std::string link = shared + "/vl_today.bbs";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("private").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    test::write_file(secret, "the sysop's own");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);

    std::string refused;
    std::optional<std::string> target = link_target(link, &refused);
    if (c.refusal) {
      EXPECT_FALSE(target);
      EXPECT_NE(refused.find("link [" + link + "] of user " + name_of_user(c.link_owner)),
                std::string::npos)
          << refused;
      EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
    } else {
      EXPECT_EQ(target, secret);
      EXPECT_EQ(refused, "");
    }
    // No open that writes follows it either: not the held report, a list
    // written in place, a journal, the log.
    for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreateKeep, OpenMode::kAppend,
                          OpenMode::kCreateWrite}) {
      auto file = open_file(link, mode, Share::kDenyNone);
      EXPECT_EQ(file.has_value(), c.refusal == nullptr) << static_cast<int>(mode);
      if (!file) {
        EXPECT_EQ(errno, EPERM);
      }
    }
    test::write_file(secret, "the sysop's own");
    for (Durability d : {Durability::kSynced, Durability::kSpare})
      EXPECT_EQ(replace_file(link, "report", 6, d), c.refusal == nullptr);
    EXPECT_EQ(test::read_file(secret), c.refusal ? "the sysop's own" : "report");
    EXPECT_EQ(mode_of(secret), 0600);
    EXPECT_EQ(test::exists(dir.file(std::string("private/") + kSpareFolder)), c.refusal == nullptr);
    EXPECT_TRUE(is_link(link));
  }
}

// Each link of a chain is judged in its own folder: the sysop's link into a
// shared folder does not vouch for the link planted there.
TEST(FileReplaceTest, EveryLinkOfAChainIsJudged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  test::ScopedTempDir dir;
  const std::string shared = dir.file("shared"), planted = shared + "/next.bbs";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  test::write_file(dir.file("secret"), "kept");
  ASSERT_EQ(::symlink("shared/next.bbs", dir.file("vl_info.bbs").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("secret").c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
  std::string refused;
  EXPECT_FALSE(link_target(dir.file("vl_info.bbs"), &refused));
  EXPECT_NE(refused.find("link [" + planted + "]"), std::string::npos) << refused;
  EXPECT_FALSE(replace_file(dir.file("vl_info.bbs"), "new", 3));
  EXPECT_EQ(test::read_file(dir.file("secret")), "kept");
}

// What a replacement makes is no more open than what it replaces (0644 when
// nothing is there, whatever the umask), and a name someone planted for the
// temporary file, the spare folder or a journal is never written through.
TEST(FileReplaceTest, NewFilesAreNeverWiderAndPlantedNamesAreNotWrittenThrough) {
  test::ScopedTempDir dir;
  const mode_t umask_before = ::umask(0);
  const std::string path = dir.file("vl_today.bbs"), victim = dir.file("victim");
  for (Durability d : {Durability::kSynced, Durability::kRenameOnly, Durability::kSpare}) {
    SCOPED_TRACE(static_cast<int>(d));
    ::unlink(path.c_str());
    ASSERT_TRUE(replace_file(path, "new", 3, d));
    EXPECT_EQ(mode_of(path), 0644);
    // Twice, so that a spare that held the old mode is swapped in too.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    for (const char* contents : {"one", "two"}) {
      ASSERT_TRUE(replace_file(path, contents, 3, d));
      EXPECT_EQ(mode_of(path), 0640);
    }
  }
  ::umask(umask_before);

  test::write_file(victim, "victim");
  ASSERT_EQ(::symlink(victim.c_str(), replacement_path(path).c_str()), 0);
  ASSERT_TRUE(replace_file(path, "temp", 4, Durability::kSynced));
  EXPECT_EQ(test::read_file(path), "temp");
  EXPECT_FALSE(test::exists(replacement_path(path)));

  // A spare folder that is a link to somewhere else is not used.
  const std::string elsewhere = dir.file("elsewhere"), other = dir.file("other/vl_use1.bbs");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), dir.file(std::string("other/") + kSpareFolder).c_str()),
            0);
  for (const char* contents : {"one", "two"}) {
    ASSERT_TRUE(replace_file(other, contents, 3, Durability::kSpare));
    EXPECT_EQ(test::read_file(other), contents);
  }
  EXPECT_FALSE(test::exists(elsewhere + "/vl_use1.bbs"));
  EXPECT_EQ(test::read_file(victim), "victim");
}

TEST(FileReplaceTest, FileHoldsOnlyExactlyTheBytes) {
  test::ScopedTempDir dir;
  std::string path = dir.file("vl_node.bbs");
  const std::string big(40000, 'x');  // more than one block of comparing
  struct Case {
    std::string on_file, data;
    bool holds;
  };
  const Case cases[] = {
      {"", "", true},
      {"report", "report", true},
      {"", "report", false},
      {"repor", "report", false},
      {"report!", "report", false},
      {"reporT", "report", false},
      {big, big, true},
      {big + "x", big, false},
      {big, big + "x", false},
      {big.substr(0, 39999) + "y", big, false},
  };
  for (const Case& c : cases) {
    test::write_file(path, c.on_file);
    auto file = open_file(path, OpenMode::kCreateKeep, Share::kDenyReadWrite);
    ASSERT_TRUE(file);
    EXPECT_EQ(file_holds(*file, c.data.data(), c.data.size()), c.holds)
        << c.on_file.size() << " bytes on file, " << c.data.size() << " given";
  }
}

}  // namespace
}  // namespace velmor
