// Whole-program runs: how the settings file is made, kept, re-read and
// rebuilt across runs.
#include <gtest/gtest.h>

#include <optional>

#include <ctime>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::set_mtime;
using test::write_file;

class ConfigProgramTest : public ::testing::Test {
 protected:
  ConfigProgramTest() {
    // A settings file written in the second the program was built would
    // count as outdated; let that second pass.
    if (mtime(test::program_path()) >= static_cast<int64_t>(std::time(nullptr)) - 1)
      sleep_ms(2000);
  }

  std::string cfg() const { return dir_.file("velmor.cfg"); }
  std::string ctl() const { return dir_.file("velmor.ctl"); }

  // One run that takes in no caller and writes no report.
  test::RunResult run(const std::string& letters = "L", bool quiet = false) {
    remove_file(dir_.file("velmor.log"));
    std::vector<std::string> args = {letters, "maint", "user.bbs", "./", "/fvelmor.log",
                                     "/l8"};
    if (quiet) args.push_back("/x");
    return test::run_program(dir_.path(), args);
  }

  std::string log() const { return read_file(dir_.file("velmor.log")); }

  // The settings as the file holds them; checks the two block lengths.
  Settings stored() const {
    std::string bytes = read_file(cfg());
    Settings s;
    EXPECT_EQ(bytes.size(), kSettingsFileSize);
    if (bytes.size() < kSettingsFileSize) return s;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(p[0], 224);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(decode_u16(p + 226), kMainBlockSize);
    ColourBlock colours;
    MainBlock main;
    std::copy(p + 2, p + 2 + kColourBlockSize, colours.begin());
    std::copy(p + kMainBlockOffset, p + kSettingsFileSize, main.begin());
    decode_colour_block(colours, s);
    decode_main_block(main, s);
    return s;
  }

  // Puts a running total into the file, as an earlier scan would have.
  void store_basecalls(int32_t value) {
    std::string bytes = read_file(cfg());
    uint8_t raw[4];
    encode_i32(raw, value);
    bytes.replace(kMainBlockOffset + main_offset::basecalls, 4,
                  std::string(reinterpret_cast<const char*>(raw), 4));
    write_file(cfg(), bytes);
  }

  int64_t mtime(const std::string& path) const { return file_mtime(path).value_or(0); }

  test::ScopedTempDir dir_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ConfigProgramTest, FirstRunRebuildsAndEditsAreReadOnTop) {
  write_file(ctl(), "bbsname First_Board\r\nlines 2\r\ncallbbs yellow on blue\r\n");
  auto r = run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(log(), "VLM  Reading new configuration"));
  Settings s = stored();
  EXPECT_EQ(text_of(s.bbsname), "First Board");
  EXPECT_EQ(s.lines, 2);
  EXPECT_EQ(s.colours[colour::callbbs], 0x1E);
  EXPECT_EQ(s.basecalls, -1);
  EXPECT_EQ(text_of(s.usagetitle1), "Weekly Usage");
  EXPECT_NE(s.lastrun.day, 0);

  // bbsname removed, lines changed: read on top of what is stored.
  store_basecalls(500);
  write_file(ctl(), "lines 3\r\n");
  set_mtime(ctl(), mtime(cfg()) + 100);
  r = run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(log(), "VLM  Control file changed, updating config."));
  s = stored();
  EXPECT_EQ(text_of(s.bbsname), "First Board");
  EXPECT_EQ(s.lines, 3);
  EXPECT_EQ(s.basecalls, 500);
  EXPECT_EQ(s.colours[colour::callbbs], 0x1E);

  // An edit is read whatever its date (a copy made with its old time, a
  // clock set back); a file as it was last read is not read again.
  write_file(ctl(), "lines 4\r\n");
  set_mtime(ctl(), mtime(cfg()) - 100);
  r = run();
  EXPECT_TRUE(has(log(), "VLM  Control file changed, updating config."));
  EXPECT_EQ(stored().lines, 4);
  r = run();
  EXPECT_FALSE(has(log(), "Reading new configuration"));

  // Letter C reads it again all the same.
  r = run("lC");
  EXPECT_TRUE(has(log(), "VLM  Config scan requested, updating config"));
  s = stored();
  EXPECT_EQ(s.lines, 4);
  EXPECT_EQ(s.basecalls, 500);
}

// Installing a newer program reads the control file afresh but keeps the
// statistics: an upgrade must not start them over.
TEST_F(ConfigProgramTest, NewerExecutableRereadsTheControlFileAndKeepsTheStatistics) {
  write_file(ctl(), "bbsname Old_Name\r\nlines 2\r\n");
  ASSERT_EQ(run().exit_code, 0);
  store_basecalls(500);
  Settings before = stored();
  write_file(ctl(), "lines 3\r\n");
  // A settings file written no later than the program was installed.
  set_mtime(cfg(), mtime(test::program_path()));
  set_mtime(ctl(), mtime(test::program_path()) - 10);
  auto r = run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(log(), "VLM  CFG is outdated by new EXE"));
  Settings s = stored();
  EXPECT_EQ(s.basecalls, 500);
  EXPECT_EQ(s.statsfrom.day, before.statsfrom.day);
  EXPECT_EQ(s.statsfrom.secs, before.statsfrom.secs);
  EXPECT_EQ(s.lines, 3);
  EXPECT_EQ(text_of(s.bbsname), "");  // read afresh: what the file no longer sets goes
}

TEST_F(ConfigProgramTest, DamagedSettingsFileIsRebuilt) {
  write_file(ctl(), "bbsname Rebuilt\r\n");
  for (const std::string& damaged : {std::string(100, '\x07'), std::string()}) {
    write_file(cfg(), damaged);
    auto r = run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(log(), "VLM  Config file damaged, rebuilding"));
    Settings s = stored();
    EXPECT_EQ(text_of(s.bbsname), "Rebuilt");
    EXPECT_EQ(s.basecalls, -1);
    EXPECT_EQ(s.timeout, 10);
  }
}

// A control file with a typo never replaces the settings of the last good
// one; every run names the error, on standard error with /x too, until the
// file is put right, whatever the dates of the two files (a file dated a
// year ahead, put right with an older date).
TEST_F(ConfigProgramTest, ControlFileErrorsKeepTheStoredSettingsAndAreNamedUntilPutRight) {
  const std::string typo =
      "! Errors in control file velmor.ctl (velmor.ctl line 2: unknown word [bogus]); "
      "the settings stored from the last good one stay in force.\n";
  write_file(ctl(), "lines 2\r\nbbsname Good\r\n");
  ASSERT_EQ(run().exit_code, 0);
  write_file(ctl(), "lines 2\r\nbogus\r\nbbsname Changed\r\n");
  set_mtime(ctl(), mtime(cfg()) + 365 * 86400);
  for (bool quiet : {false, true, false}) {
    auto r = run("L", quiet);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(has(r.err, "\xFE Error, VELMOR.CTL inconsistant!  Line=[2], TokenError=[bogus]\n"));
    EXPECT_TRUE(has(r.err, typo)) << r.err;
    EXPECT_TRUE(has(log(), "VLM  Errors in control file velmor.ctl"));
    EXPECT_EQ(text_of(stored().bbsname), "Good");
  }
  write_file(ctl(), "lines 2\r\nbbsname Changed\r\n");
  set_mtime(ctl(), mtime(cfg()) - 1000);
  auto r = run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(text_of(stored().bbsname), "Changed");
  EXPECT_EQ(run().exit_code, 0);
}

// Nothing to run on: no stored settings, and no control file or one with
// errors. The run says so at once and makes no settings file.
TEST_F(ConfigProgramTest, NoSettingsAndNoGoodControlFileRunNothing) {
  struct Case {
    const char* what;
    std::optional<std::string> control_file;
    const char* message;
  } cases[] = {
      {"no control file", std::nullopt,
       "! No settings file velmor.cfg and no control file velmor.ctl in "},
      {"a typo", std::string("lines 2\r\nbogus\r\n"),
       "! Errors in control file velmor.ctl (velmor.ctl line 2: unknown word [bogus]), "
       "and no stored settings to run on.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_file(ctl());
    if (c.control_file) write_file(ctl(), *c.control_file);
    auto r = run("L", true);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_FALSE(test::exists(cfg()));
    EXPECT_FALSE(test::exists(dir_.file("velmor.dat")));
  }
}

}  // namespace
}  // namespace velmor
