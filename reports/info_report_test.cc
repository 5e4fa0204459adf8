/*
 * Compares the information screen, byte for byte, with a copy built here by hand. The files are
 * read back from a temporary directory and their repeat sequences expanded, so most checks hold
 * however runs are packed, while a few searches in the raw bytes pin the packing itself. The
 * fixture puts known colours into the shared settings and resets the process state around each
 * test. The last test leaves the report aside and checks how a directory and a file name are
 * joined.
 */
#include "reports/info_report.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "output/report_frame.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

std::string attr(int a) { return std::string("\x16\x01", 2) + static_cast<char>(a); }

// Expands the repeat sequences of a display file, leaving set-attribute
// sequences as they are.
std::string expand(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The three bytes are copied as a unit because the colour byte may itself be 0x16 or 0x19 and
    // must not be taken for the start of another sequence.
    if (bytes[i] == '\x16' && i + 2 < bytes.size() && bytes[i + 1] == '\x01') {
      out.append(bytes, i, 3);
      i += 2;
    } else if (bytes[i] == '\x19' && i + 2 < bytes.size()) {
      // The count goes through unsigned char, since a plain char may be signed and a count above
      // 127 would become a huge size. The bytes 19 C4 40 give 64 times C4.
      out.append(static_cast<unsigned char>(bytes[i + 2]), bytes[i + 1]);
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// The information screen as it shows, with the colours of the test settings:
// repborder 1, repbbs 2, repshadow 4, pressenter 5, resetcolour 6.
std::string expected_info(bool nomore, bool centre) {
  const std::string indent = attr(3) + "     ";
  const std::string shadow = attr(4) + "\xB0\xB0";
  const std::string bar = "\xB3";
  std::string e = "\x0C";
  if (nomore) e += "\x0B";
  e += indent + attr(1) + "\xDA" + std::string(64, '\xC4') + "\xBF\r\n";
  // Both halves together fill 64 columns, 27 and 37, the width of the rules above and below. The
  // border colour is set again before the closing bar because the text changed it.
  e += indent + attr(1) + bar + attr(2) + " -* Velmor/2 *-            " +
       "       Maximus Global System Reports " + attr(1) + bar + shadow + "\r\n";
  e += indent + attr(1) + bar + attr(2) + " Version 1.08a             " +
       "     Velmor for Linux, free software " + attr(1) + bar + shadow + "\r\n";
  e += indent + attr(1) + "\xC3" + std::string(64, '\xC4') + "\xB4" + shadow + "\r\n";
  const char* lines[] = {
      " Key Information:-                                              ",
      "                                                                ",
      " Callers Reports   Highlighted user names on these reports      ",
      "                   indicate this user is new to the system.     ",
      "                                                                ",
      " Usage Reports     The <* symbol on the vertical axis of        ",
      "                   these reports indicates the overall average. ",
      "                                                                ",
      " Top User Reports  A + symbol before a name in these reports    ",
      "                   indicates the user is an old user who does   ",
      "                   not call the system anymore.                 ",
  };
  // No colour is set between the bars, so these lines stay in the border colour.
  for (const char* line : lines) e += indent + attr(1) + bar + line + bar + shadow + "\r\n";
  e += indent + attr(1) + "\xC0" + std::string(64, '\xC4') + "\xD9" + shadow + "\r\n";
  // 8 blanks and 65 shades end at column 73, just where the rows above end: 5 of indent, 66 of box
  // and 2 of shadow.
  e += attr(3) + std::string(8, ' ') + attr(4) + std::string(65, '\xB0') + "\r\n";
  e += attr(3) + (centre ? std::string(26, ' ') : "") + attr(5) + "\x01" + attr(6);
  return e;
}

class InfoReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    Settings& s = settings();
    s.timeout = 0;
    // The values differ from one another and from the fixed 3 of the margin, so a part drawn in
    // the colour of another cannot match.
    s.colours[colour::repborder] = 1;
    s.colours[colour::repbbs] = 2;
    s.colours[colour::repshadow] = 4;
    s.colours[colour::pressenter] = 5;
    s.colours[colour::resetcolour] = 6;
  }
  void TearDown() override { test::reset_process_state(); }
  test::ScopedTempDir dir_;
};

TEST_F(InfoReportTest, BytesForEachFlagCombination) {
  for (int flags = 0; flags < 4; ++flags) {
    // Bit 0 is the first flag and bit 1 the second: round 2 centres the prompt without the other
    // flag.
    bool nomore = flags & 1, centre = flags & 2;
    settings().repflags = static_cast<uint16_t>((nomore ? kNoMore : 0) | (centre ? kCentrePrompt : 0));
    write_info_report(dir_.path() + "/");
    std::string bytes = test::read_file(dir_.file("vl_info.bbs"));
    EXPECT_EQ(expand(bytes), expected_info(nomore, centre)) << "flags " << flags;
    // Frame rules come as ready repeats of 64, the shadow row as one of 65.
    EXPECT_NE(bytes.find("\xDA\x19\xC4\x40\xBF"), std::string::npos);
    EXPECT_NE(bytes.find("\x19\xB0\x41"), std::string::npos);
    // A repeat of 26 blanks must be there exactly when the prompt is centred.
    EXPECT_EQ(bytes.find("\x19\x20\x1A") != std::string::npos, centre);
  }
}

TEST_F(InfoReportTest, PromptColourEqualToResetEndsWithThePrompt) {
  settings().colours[colour::resetcolour] = 5;
  write_info_report(dir_.path() + "/");
  std::string bytes = test::read_file(dir_.file("vl_info.bbs"));
  // With both colours at 5 no further colour sequence may follow the prompt, so the file ends in
  // 16 01 05 01.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), attr(5) + "\x01");
  EXPECT_EQ(bytes.substr(0, 4), "\x0C" + attr(3));
}

TEST_F(InfoReportTest, DirectoryWithoutSeparatorAndMissingDirectory) {
  write_info_report(dir_.path());  // an existing directory gets a "/"
  EXPECT_TRUE(test::exists(dir_.file("vl_info.bbs")));
  write_info_report(dir_.file("nowhere/"));  // no file, no crash
  EXPECT_FALSE(test::exists(dir_.file("nowhere/vl_info.bbs")));
}

TEST_F(InfoReportTest, OldReportIsReplacedWhetherLongerOrShorter) {
  write_info_report(dir_.path() + "/");
  const std::string fresh = test::read_file(dir_.file("vl_info.bbs"));
  // A longer old file would show a tail left uncut, one of equal length a replacement skipped
  // because the sizes agree.
  for (size_t old_size : {fresh.size() * 3, fresh.size(), size_t{5}}) {
    test::write_file(dir_.file("vl_info.bbs"), std::string(old_size, 'x'));
    write_info_report(dir_.path() + "/");
    EXPECT_EQ(test::read_file(dir_.file("vl_info.bbs")), fresh) << "old size " << old_size;
  }
}

TEST(ReportPathTest, SeparatorOnlyForExistingDirectories) {
  test::ScopedTempDir dir;
  EXPECT_EQ(report_path(dir.path(), "a.bbs"), dir.path() + "/a.bbs");
  EXPECT_EQ(report_path(dir.path() + "/", "a.bbs"), dir.path() + "/a.bbs");
  // No directory has this name, so the text is kept as a plain prefix and "vl_" runs straight into
  // "a.bbs".
  EXPECT_EQ(report_path(dir.file("vl_"), "a.bbs"), dir.file("vl_a.bbs"));
  EXPECT_EQ(report_path("", "a.bbs"), "a.bbs");
  // This directory does not exist either, but it brings its own separator; its long name must come
  // through uncut.
  std::string longdir = dir.path() + "/" + std::string(100, 'd') + "/";
  EXPECT_EQ(report_path(longdir, "a.bbs"), longdir + "a.bbs");
}

}  // namespace
}  // namespace velmor
