/*
 * Builds a folder of names in mixed case and checks which spellings are found, first by full path
 * and then by bare name from inside the folder.
 */
#include "platform/any_case.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace velmor {
namespace {

TEST(AnyCaseTest, FindsTheOneNameInAnotherCase) {
  test::ScopedTempDir dir;
  test::write_file(dir.file("LASTUS01.BBS"), "x");
  test::write_file(dir.file("user.bbs"), "x");
  // These two stay separate files only where the file system tells case apart.
  test::write_file(dir.file("Twice.bbs"), "x");
  test::write_file(dir.file("TWICE.BBS"), "x");
  struct Case {
    std::string asked;
    std::optional<std::string> found;
  } cases[] = {
      {dir.file("lastus01.bbs"), dir.file("LASTUS01.BBS")},
      {dir.file("USER.BBS"), dir.file("user.bbs")},
      {dir.file("user.bbs"), std::nullopt},       // the name itself exists
      {dir.file("twice.bbs"), std::nullopt},      // two candidates
      {dir.file("lastus02.bbs"), std::nullopt},   // none
      {dir.file("nodir/user.bbs"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_in_other_case(c.asked), c.found) << c.asked;

  // A bare name is looked up in the current folder, and the answer carries no "./" before it.
  test::ScopedCwd cwd(dir.path());
  EXPECT_EQ(find_in_other_case("lastus01.bbs"), std::optional<std::string>("LASTUS01.BBS"));
}

}  // namespace
}  // namespace velmor
