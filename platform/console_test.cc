#include "platform/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/test_util.h"

namespace velmor {
namespace {

// Standard output and standard error both into one file, for the order of
// what each shows.
class SharedConsole {
 public:
  explicit SharedConsole(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    ::dup2(fd_, 1);
    ::dup2(fd_, 2);
  }
  ~SharedConsole() {
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
    ::close(fd_);
  }

 private:
  int fd_, saved_out_, saved_err_;
};

TEST(ConsoleTest, HeldOutputKeepsItsBytesAndItsPlaceBeforeErrors) {
  test::ScopedTempDir dir;
  std::string path = dir.file("console.txt");
  {
    SharedConsole console(path);
    console_hold(true);
    console_write(Stream::kOut, "\xFE Reading users [USER.BBS] ... [     1] ");
    for (int i = 32; i <= 100000; i += 32) console_write(Stream::kOut, "\b\b\b\b\b\b\b\b");
    console_write(Stream::kErr, "! Error\n");
    console_write(Stream::kOut, "Ok.\n");
    console_write(Stream::kOut, "held until the end");
    console_hold(false);
  }
  std::string expected = "\xFE Reading users [USER.BBS] ... [     1] ";
  for (int i = 32; i <= 100000; i += 32) expected += "\b\b\b\b\b\b\b\b";
  expected += "! Error\nOk.\nheld until the end";
  EXPECT_EQ(test::read_file(path), expected);
}

}  // namespace
}  // namespace velmor
