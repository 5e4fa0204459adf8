// A file read whole, whatever its size against the first read's: the bytes
// exactly, cut at the most asked for, and no file said as none.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/test_util.h"

namespace velmor {
namespace {

TEST(WholeFileTest, ReadsEveryByteUpToTheMost) {
  test::ScopedTempDir dir;
  struct Case {
    const char* what;
    size_t size;
    int64_t most;
    size_t want;
  } cases[] = {
      {"empty", 0, int64_t{1} << 30, 0},
      {"one byte", 1, int64_t{1} << 30, 1},
      {"one block", 65536, int64_t{1} << 30, 65536},
      {"a list of 500 records", 500 * 240, int64_t{1} << 30, 500 * 240},
      {"cut at the most", 1000, 999, 999},
      {"the most exactly", 1000, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    test::write_file(dir.file("f"), bytes);
    std::optional<std::string> got = read_whole_file(dir.file("f"), c.most);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, bytes.substr(0, c.want));
  }
}

TEST(WholeFileTest, NoFileIsNone) {
  test::ScopedTempDir dir;
  errno = 0;
  EXPECT_FALSE(read_whole_file(dir.file("missing")));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace velmor
