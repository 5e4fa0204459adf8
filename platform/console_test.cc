/*
 * Checks the bytes that leave the process, not just the mode flags. One test captures both streams
 * in a file to see their order during a hold; the other puts a pipe or a pseudo-terminal in place
 * of descriptor 1 and runs console_init under several locales.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/test_util.h"

namespace velmor {
namespace {

TEST(ConsoleTest, HeldOutputKeepsItsBytesAndItsPlaceBeforeErrors) {
  test::ScopedTempDir dir;
  std::string path = dir.file("console.txt");
  {
    test::ConsoleToFile console(path);
    console_hold(true);
    console_write(Stream::kOut, "\xFE Reading users [USER.BBS] ... [     1] ");
    // 3,125 rounds of eight backspaces, 25,000 bytes in all, go through the hold in small writes.
    for (int i = 32; i <= 100000; i += 32) console_write(Stream::kOut, "\b\b\b\b\b\b\b\b");
    // Must push out everything held so far, or the error would come before the progress text in
    // the file.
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

// Standard output on a pipe or on a pseudo-terminal while console_init
// looks at it, in the locale of LC_ALL; what came out at the other end.
std::string written_at_init(const char* locale, bool terminal, ConsoleMode& mode) {
  int reader = -1, writer = -1;
  if (terminal) {
    if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "no pty";
    struct termios raw;
    tcgetattr(writer, &raw);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // "\n" stays "\n"
    tcsetattr(writer, TCSANOW, &raw);
  } else {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    reader = ends[0];
    writer = ends[1];
  }
  const char* old = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the pointer from getenv.
  std::string saved_locale = old ? old : "";
  setenv("LC_ALL", locale, 1);
  // Text still buffered by stdio has to leave through the real output, not through the descriptor
  // put in its place.
  fflush(stdout);
  int saved_out = dup(1);
  dup2(writer, 1);
  console_init();
  mode = console_mode(Stream::kOut);
  console_write(Stream::kOut, "\xFE Top \xC4\xC4 10\n");
  dup2(saved_out, 1);
  close(saved_out);
  // With descriptor 1 restored, this is the last writing end; once it is closed the read loop
  // below comes to an end instead of waiting for more.
  close(writer);
  if (old) {
    setenv("LC_ALL", saved_locale.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(reader, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(reader);
  return out;
}

TEST(ConsoleTest, TextFollowsTheLocaleWhetherOrNotItIsATerminal) {
  // The same text in both forms: byte 0xFE becomes U+25A0 and each 0xC4 becomes U+2500.
  const std::string utf8 = "\u25A0 Top \u2500\u2500 10\n";
  const std::string cp437 = "\xFE Top \xC4\xC4 10\n";
  struct Case {
    const char* locale;
    bool terminal;
    const std::string& expected;
  } cases[] = {
      {"C.UTF-8", false, utf8}, {"C.UTF-8", true, utf8},   {"C", false, cp437},
      {"C", true, cp437},       {"POSIX", false, cp437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.terminal ? " terminal" : " pipe"));
    ConsoleMode mode;
    EXPECT_EQ(written_at_init(c.locale, c.terminal, mode), c.expected);
    EXPECT_EQ(mode.terminal, c.terminal);
  }
  // console_init has left the last case's modes in state that the whole process shares.
  test::reset_process_state();
}

}  // namespace
}  // namespace velmor
