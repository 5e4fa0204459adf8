#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
