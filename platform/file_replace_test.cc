#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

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
