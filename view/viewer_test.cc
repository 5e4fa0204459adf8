/*
 * Runs the command in-process through run_viewer on files written to a temporary directory, and
 * checks its output, messages and exit code. The cases cover the choice of form, privilege, page
 * selection, headings, complaints and the guess that a file is not a display file.
 */
#include "view/viewer.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace velmor {
namespace {

using test::ScopedTempDir;
using test::write_file;

TEST(Viewer, ChoosesTheFormAndThePrivilege) {
  ScopedTempDir dir;
  std::string file = dir.file("a.bbs");
  // The literal is split after \x0e because the 'a' of "all" would otherwise be read as another
  // hex digit. The "sysop" line is expected only for a caller of that privilege, and \x04 is
  // expected to give "[More]" and start a new page.
  write_file(file, "\x16\x01\x0e" "all\r\n\x10LSsysop\r\n\x04two");

  ViewerResult plain = run_viewer({file}, false);
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out, "all\n[More]\n\f\ntwo\n");
  EXPECT_EQ(plain.err, "");

  ViewerResult on_terminal = run_viewer({file}, true);
  // Attribute 0x0e should come out as bright yellow (93) on black (40).
  EXPECT_NE(on_terminal.out.find("\x1b[0;93;40mall"), std::string::npos);
  EXPECT_EQ(run_viewer({"--text", file}, true).out, plain.out);
  EXPECT_EQ(run_viewer({"--ansi", file}, false).out, on_terminal.out);
  EXPECT_EQ(run_viewer({"--html", file}, true).out.rfind("<!DOCTYPE html>", 0), 0u);

  EXPECT_EQ(run_viewer({"--priv", "sysop", file}, false).out, "all\nsysop\n[More]\n\f\ntwo\n");
  // Covers the attached value, a privilege word in capitals, and a single page printed without a
  // form feed.
  EXPECT_EQ(run_viewer({"--priv=SYSOP", "--page", "2", file}, false).out, "two\n");
}

TEST(Viewer, VersionInTheFormOfEveryProgram) {
  ViewerResult r = run_viewer({"--version"}, false);
  EXPECT_EQ(r.out, "velmor-view (Velmor/2) 1.08a\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Viewer, SeveralFilesGetHeadings) {
  ScopedTempDir dir;
  write_file(dir.file("a.bbs"), "A");
  write_file(dir.file("b.bbs"), "B");
  ViewerResult r = run_viewer({dir.file("a.bbs"), dir.file("b.bbs")}, false);
  // The empty line before the second heading is the separator, which the first heading does not
  // get.
  EXPECT_EQ(r.out, "==> " + dir.file("a.bbs") + " <==\nA\n\n==> " + dir.file("b.bbs") + " <==\nB\n");
}

TEST(Viewer, ComplaintsAndExitCodes) {
  ScopedTempDir dir;
  // Holds two faults: 0x07 at offset 2, and at offset 3 a 0x16 with nothing after it. Both are
  // skips, so the exit code stays 0.
  write_file(dir.file("bad.bbs"), std::string("ok\x07\x16", 4));
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err_part;
  } cases[] = {
      {{"--priv", "boss", "x"}, 2, "unknown privilege 'boss'; one of: twit a1 disgrace"},
      {{"--priv"}, 2, "--priv needs a value"},
      {{"--page", "0", "x"}, 2, "--page needs a page number"},
      {{"--colour", "x"}, 2, "unknown option --colour"},
      {{}, 2, "no file given"},
      {{dir.file("missing.bbs")}, 1, "cannot read " + dir.file("missing.bbs")},
      {{dir.path()}, 1, "cannot read " + dir.path()},
      {{dir.file("bad.bbs")}, 0, "offset 2: unknown control byte 0x07, skipped"},
      {{dir.file("bad.bbs")}, 0, "offset 3: AVATAR sequence cut short by the end of the file, skipped"},
      {{"--page", "3", dir.file("bad.bbs")}, 0, "bad.bbs has 1 page"},
  };
  for (const auto& c : cases) {
    ViewerResult r = run_viewer(c.args, false);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.err_part;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
  // A file that could be read is shown even beside one that could not.
  ViewerResult mixed = run_viewer({dir.file("missing.bbs"), dir.file("bad.bbs")}, false);
  EXPECT_EQ(mixed.exit_code, 1);
  EXPECT_NE(mixed.out.find("ok"), std::string::npos);
}

TEST(Viewer, BinaryFileIsNamedForWhatItIs) {
  ScopedTempDir dir;
  std::string junk;
  // Puts a zero at each multiple of 7, 74 in 512 bytes. That is beyond the ten described skips and
  // the 16 that one per 32 bytes would allow, so both messages are due.
  for (int i = 0; i < 512; ++i) junk += static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26);
  write_file(dir.file("junk.bin"), junk);
  ViewerResult r = run_viewer({dir.file("junk.bin")}, false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("more pieces skipped"), std::string::npos);
  EXPECT_NE(r.err.find("does not look like a display file"), std::string::npos);
}

}  // namespace
}  // namespace velmor
