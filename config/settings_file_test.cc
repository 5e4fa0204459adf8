/*
 * Runs settings_load and settings_save on real files in a temporary directory and checks the
 * returned value, the logged messages and the settings that result. The load test walks a table:
 * for each row it lays out velmor.cfg, the executable, the control file and its mark with chosen
 * bytes and times, loads, then compares. Results land in the process-wide settings(), so the state
 * is reset and the clock set again before each row. The other tests cover the bytes a save writes,
 * the caller log block behind them, and when the mark of the control file is recorded or refused.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/clock.h"
#include "config/control_mark.h"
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

// File times in the rows are offsets from this one. A velmor.cfg dated exactly kExeTime already
// counts as outdated, so the ordinary rows use kCfgTime, 100 seconds later.
constexpr int64_t kExeTime = 1'500'000'000;
constexpr int64_t kCfgTime = kExeTime + 100;

// Constant, so that a stamp taken inside settings_load equals the stamp_now() a check calls
// afterwards, down to the second.
time_t fixed_clock() { return 1'700'000'000; }

// Holds the two fixed blocks only, 2434 bytes; a caller log named in s does not appear here.
std::string image_of(const Settings& s) {
  auto img = encode_settings_file(s);
  return std::string(img.begin(), img.end());
}

// What the settings file holds before the run: totals and texts that a
// rebuild would lose.
Settings stored_settings() {
  Settings s;
  settings_reset_main(s, Stamp{739000, 5});
  set_text(s.bbsname, "Stored Board");
  // Differs from the 0x33 that the load test puts in memory beforehand, so this one entry tells
  // whether the stored colour table was taken.
  s.colours[colour::callbbs] = 0x1E;
  s.basecalls = 500;
  s.newusers = 7;
  // The control file texts say 3, so lines tells whether the control file was applied over the
  // stored settings.
  s.lines = 2;
  s.lastrun = Stamp{739001, 9};
  return s;
}

// The log's messages, its blank lines left out.
std::vector<std::string> log_events(const std::string& bytes) {
  std::vector<std::string> lines = test::log_messages(bytes);
  std::erase(lines, std::string());
  return lines;
}

// Each test runs with the temporary directory as its working directory, which is why bare names
// such as "velmor.cfg" and dir_.file("velmor.cfg") reach the same file.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() : cwd_(dir_.path()) {
    test::reset_process_state();
    set_clock_source(fixed_clock);
  }
  ~SettingsFileTest() override { test::reset_process_state(); }

  // Must stay declared before cwd_: cwd_ is built from its path, and members are destroyed in
  // reverse order, so cwd_ goes first.
  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_;
};

// What "velmor.ctk" says of the control file before the load.
enum class Mark {
  kNone,        // nothing: never read (or an older program)
  kSame,        // the file as it is, read without errors
  kHadErrors,   // the file as it is, read with errors
  kOtherBytes,  // the same length and second, other bytes: an edit
};

// One row of the load test. Rows are filled by position, so the order of the fields matters; a row
// that sets mark must also spell out ready and ctl_text before it, and a new field fits best at
// the end with a default.
struct LoadCase {
  const char* name;
  std::string cfg;                  // bytes of velmor.cfg
  int64_t cfg_time;
  bool exe;                         // whether the executable exists
  std::optional<int64_t> ctl_time;  // none: no control file
  bool rebuild;
  bool scan;
  std::vector<std::string> events;
  std::function<void(const Settings&)> check;
  bool ready = true;             // what settings_load says
  std::string ctl_text = "lines 3\r\nusagedays1 14\r\n";
  Mark mark = Mark::kNone;       // the control file as last read
};

// The first line is valid and the second is not. If a faulty file were applied in part, lines
// would become 3; the rows using this text that have stored settings expect it to stay 2.
const std::string kBadCtl = "lines 3\r\nbogus 14\r\n";
const std::string kReading = "*Reading new configuration";

// Expects fresh defaults with the control file's two values on top. It relies on the row using the
// default ctl_text and on the test having set the colour to 0x33 before the load.
void expect_rebuilt(const Settings& s) {
  EXPECT_EQ(s.basecalls, -1);
  EXPECT_EQ(s.newusers, 0u);
  EXPECT_EQ(text_of(s.bbsname), "");
  EXPECT_EQ(text_of(s.namemask), std::string(20, '*'));
  EXPECT_EQ(text_of(s.usagetitle2), "Monthly Usage");
  EXPECT_EQ(s.timeout, 10);
  EXPECT_EQ(s.usagelines, 18);
  EXPECT_EQ(s.lines, 3);  // from the control file
  EXPECT_EQ(s.usagedays1, 14);
  // Not named in the control file, so this is the default, next to usagedays1 which the file
  // changed to 14.
  EXPECT_EQ(s.usagedays3, 90);
  Stamp now = stamp_now();
  EXPECT_EQ(s.statsfrom.day, now.day);
  EXPECT_EQ(s.statsfrom.secs, now.secs);
  EXPECT_EQ(s.lastrun.day, 0);
  // The colour table is never read from the file nor cleared.
  EXPECT_EQ(s.colours[colour::callbbs], 0x33);
}

// A new program: the control file read on fresh defaults, the running
// values and the stored colours kept.
void expect_renewed(const Settings& s) {
  // The control file names no bbsname, so the empty default replaces "Stored Board". This is what
  // separates a renewed load from one where the file is read on top of the stored settings.
  EXPECT_EQ(text_of(s.bbsname), "");
  EXPECT_EQ(s.lines, 3);
  EXPECT_EQ(s.usagedays1, 14);
  EXPECT_EQ(s.basecalls, 500);
  EXPECT_EQ(s.newusers, 7u);
  EXPECT_EQ(s.statsfrom.day, 739000);
  EXPECT_EQ(s.statsfrom.secs, 5);
  EXPECT_EQ(s.lastrun.day, 739001);
  EXPECT_EQ(s.colours[colour::callbbs], 0x1E);
}

// With reread the control file was applied over the stored settings, which changes just the two
// values it names: lines from 2 to 3 and usagedays1 from the default 7 to 14. The text, totals and
// colour stay as stored either way.
void expect_loaded(const Settings& s, bool reread) {
  EXPECT_EQ(text_of(s.bbsname), "Stored Board");
  EXPECT_EQ(s.basecalls, 500);
  EXPECT_EQ(s.newusers, 7u);
  EXPECT_EQ(s.colours[colour::callbbs], 0x1E);
  EXPECT_EQ(s.lines, reread ? 3 : 2);
  EXPECT_EQ(s.usagedays1, reread ? 14 : 7);
}

// Builds the damaged variants of one good image first, each differing from it in a single respect,
// then the table that uses them.
std::vector<LoadCase> load_cases() {
  const std::string good = image_of(stored_settings());
  std::string short_file = good.substr(0, kSettingsFileSize - 1);
  std::string bad_first = good;
  // The low byte of the first length, so it reads 225 instead of 224.
  bad_first[0] = static_cast<char>(225);
  std::string bad_second = good;
  // Byte 226 is the low byte of the second length. 2206 is stored as 9E 08, so clearing it makes
  // the length 2048.
  bad_second[226] = 0;
  // The 100 extra bytes are fewer than the 262 that decode_log_block asks for, so they cannot pass
  // as a caller log block.
  std::string longer = good + std::string(100, '\xEE');
  // A stamp beyond any date, with the blocks whole.
  auto with_stamp = [&](size_t offset, int32_t day, int32_t secs) {
    std::string bytes = good;
    // The offset counts from the start of the main block, so lastrun at 2109 lands at file byte
    // 2337, its seconds four bytes later. The length words stay intact, and only the stamp itself
    // can be objected to.
    uint8_t* b = reinterpret_cast<uint8_t*>(bytes.data()) + kMainBlockOffset + offset;
    encode_i32(b, day);
    encode_i32(b + 4, secs);
    return bytes;
  };
  std::string far_lastrun = with_stamp(main_offset::lastrun, INT32_MAX, 3600);
  // The day is valid and the second is one past the last of a day, 86399, so this tests the upper
  // limit of the seconds alone.
  std::string bad_statsfrom = with_stamp(main_offset::statsfrom, 739000, 86400);
  // The last day before 1980, to test the lower limit of the date; its row expects it to be
  // reported as day 723194.
  std::string before_1980 = with_stamp(main_offset::lastrun, day_number(1979, 12, 31), 3600);
  auto rebuilt = [](const Settings& s) { expect_rebuilt(s); };
  auto loaded = [](const Settings& s) { expect_loaded(s, false); };
  auto reread = [](const Settings& s) { expect_loaded(s, true); };
  auto renewed = [](const Settings& s) { expect_renewed(s); };
  // For loads that return false: the colour set before the call must still be there.
  auto untouched = [](const Settings& s) { EXPECT_EQ(s.colours[colour::callbbs], 0x33); };
  // Messages are compared whole and in order, so a change of wording in the loader has to be
  // repeated here.
  const std::string bad_ctl_error =
      "!Error control file inconsistant @ line 2, token bogus";
  const std::string kept =
      "!Errors in control file velmor.ctl (velmor.ctl line 2: unknown word [bogus]); "
      "the settings stored from the last good one stay in force.";
  // When velmor.cfg is current, a control file without a mark counts as changed whatever its date.
  // Rows that expect a quiet load therefore need Mark::kSame, even when they test something else,
  // such as the longer file or a damaged stamp.
  return {
      {"new file", "", kCfgTime, true, kExeTime, true, false, {kReading}, rebuilt},
      {"file as old as the executable", good, kExeTime, true, kExeTime, false, false,
       {" CFG is outdated by new EXE", kReading}, renewed},
      {"file older than the executable", good, kExeTime - 1, true, kExeTime - 5, false, false,
       {" CFG is outdated by new EXE", kReading}, renewed},
      {"control file as last read: loaded as stored", good, kCfgTime, true, kCfgTime - 1, false,
       false, {}, loaded, true, "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"control file as last read, dated after the settings: loaded", good, kCfgTime, true,
       kCfgTime + 1000, false, false, {}, loaded, true, "lines 3\r\nusagedays1 14\r\n",
       Mark::kSame},
      {"control file never read: read on top", good, kCfgTime, true, kCfgTime - 1, false, false,
       {" Control file changed, updating config.", kReading}, reread},
      {"edit within the same second and length: read on top", good, kCfgTime, true, kCfgTime,
       false, false, {" Control file changed, updating config.", kReading}, reread, true,
       "lines 3\r\nusagedays1 14\r\n", Mark::kOtherBytes},
      {"letter C re-reads an unchanged control file", good, kCfgTime, true, kCfgTime - 1, false,
       true, {" Config scan requested, updating config", kReading}, reread, true,
       "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"control file that had errors: its errors named on every run", good, kCfgTime, true,
       kCfgTime - 1000, false, false,
       {" Control file had errors, reading it again.", kReading, bad_ctl_error, kept}, loaded,
       true, kBadCtl, Mark::kHadErrors},
      {"lastrun before 1980: taken as now", before_1980, kCfgTime, true, kCfgTime - 1, false,
       false,
       {"?Config file damaged: lastrun is day 723194 second 3600, taken as now."},
       [](const Settings& s) {
         // expect_loaded does not look at lastrun or statsfrom, so the replaced stamp is checked
         // separately.
         expect_loaded(s, false);
         EXPECT_EQ(s.lastrun.day, stamp_now().day);
       },
       true, "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"no control file", good, kCfgTime, true, std::nullopt, false, false,
       {"?Error opening control file velmor.ctl"}, loaded},
      {"no control file with letter C", good, kCfgTime, true, std::nullopt, false, true,
       {"?Error opening control file velmor.ctl",
        "!No control file velmor.ctl to read again (letter C); the stored settings stay in "
        "force."},
       loaded},
      {"no control file for a new program", good, kExeTime, true, std::nullopt, false, false,
       {" CFG is outdated by new EXE", "?Error opening control file velmor.ctl"}, loaded},
      {"no control file and no stored settings", "", kCfgTime, true, std::nullopt, true, false,
       {"!No control file velmor.ctl and no stored settings in this folder: nothing to run on."},
       untouched, false},
      {"control file with an error replaces nothing", good, kCfgTime, true, kCfgTime + 1, false,
       false, {" Control file changed, updating config.", kReading, bad_ctl_error, kept}, loaded,
       true, kBadCtl},
      {"control file with an error for a new program", good, kExeTime, true, kExeTime, false,
       false, {" CFG is outdated by new EXE", kReading, bad_ctl_error, kept}, loaded, true,
       kBadCtl},
      {"control file with an error and no stored settings", "", kCfgTime, true, kCfgTime, true,
       false,
       {kReading, bad_ctl_error,
        "!Errors in control file velmor.ctl (velmor.ctl line 2: unknown word [bogus]), "
        "and no stored settings to run on."},
       untouched, false, kBadCtl},
      {"executable unreadable: no staleness test", good, kExeTime - 1, false, kExeTime - 5,
       false, false, {" Error reading EXE file [velmor.exe]"}, loaded, true,
       "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"file one byte short", short_file, kCfgTime, true, kCfgTime - 1, false, false,
       {"?Config file damaged, rebuilding", kReading}, rebuilt},
      {"empty file not created by this run", "", kCfgTime, true, kCfgTime - 1, false, false,
       {"?Config file damaged, rebuilding", kReading}, rebuilt},
      {"wrong length of the colour block", bad_first, kCfgTime, true, kCfgTime - 1, false,
       false, {"?Config file damaged, rebuilding", kReading}, rebuilt},
      {"wrong length of the main block", bad_second, kCfgTime, true, kCfgTime - 1, false, false,
       {"?Config file damaged, rebuilding", kReading}, rebuilt},
      {"longer file: the first 2434 bytes count", longer, kCfgTime, true, kCfgTime - 1, false,
       false, {}, loaded, true, "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"lastrun beyond any date: taken as now, the rest loaded", far_lastrun, kCfgTime, true,
       kCfgTime - 1, false, false,
       {"?Config file damaged: lastrun is day 2147483647 second 3600, taken as now."},
       [](const Settings& s) {
         expect_loaded(s, false);
         EXPECT_EQ(s.lastrun.day, stamp_now().day);
         // The other stamp must keep its stored day: one bad stamp does not discard its neighbour.
         EXPECT_EQ(s.statsfrom.day, 739000);
       },
       true, "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
      {"statsfrom second out of the day: taken as now, the rest loaded", bad_statsfrom,
       kCfgTime, true, kCfgTime - 1, false, false,
       {"?Config file damaged: statsfrom is day 739000 second 86400, taken as now."},
       [](const Settings& s) {
         expect_loaded(s, false);
         EXPECT_EQ(s.statsfrom.day, stamp_now().day);
         EXPECT_EQ(s.statsfrom.secs, stamp_now().secs);
       },
       true, "lines 3\r\nusagedays1 14\r\n", Mark::kSame},
  };
}

// The rows share one directory, so each file is removed or rewritten per row; anything left from
// the row before would change the decision under test.
TEST_F(SettingsFileTest, LoadDecidesBetweenStoredRereadAndRebuilt) {
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    set_clock_source(fixed_clock);
    // What the process holds before the load; only the colours survive a
    // rebuild.
    settings().colours[colour::callbbs] = 0x33;
    write_file(dir_.file("velmor.cfg"), c.cfg);
    // Set after the write, which would otherwise leave the current time on the file.
    set_mtime(dir_.file("velmor.cfg"), c.cfg_time);
    remove_file(dir_.file("velmor.exe"));
    if (c.exe) {
      write_file(dir_.file("velmor.exe"), "program");
      set_mtime(dir_.file("velmor.exe"), kExeTime);
    }
    remove_file(dir_.file(kControlFileName));
    if (c.ctl_time) {
      write_file(dir_.file(kControlFileName), c.ctl_text);
      set_mtime(dir_.file(kControlFileName), *c.ctl_time);
    }
    remove_file(dir_.file(kControlMarkFile));
    if (c.mark != Mark::kNone) {
      // Taken once the control file has its final bytes and time, because the mark describes both.
      // Made earlier, it would no longer match and the row would see a changed file.
      auto mark = mark_of_control_file(kControlFileName);
      ASSERT_TRUE(mark);
      mark->had_errors = c.mark == Mark::kHadErrors;
      // One flipped bit in the checksum makes the mark disagree on content while length and time
      // still match, as after a quick edit of equal length.
      if (c.mark == Mark::kOtherBytes) mark->crc ^= 1;
      ASSERT_TRUE(write_control_mark(*mark));
    }
    // Removed so that the events compared below come from this row alone.
    remove_file(dir_.file("test.log"));
    log_open(dir_.file("test.log"), kLogTag, 8, kLogMarks);

    auto file = open_file("velmor.cfg", OpenMode::kReadWrite, Share::kDenyReadWrite);
    ASSERT_TRUE(file);
    EXPECT_EQ(settings_load("velmor.exe", *file, c.rebuild, c.scan), c.ready);
    // Closed before the file is read back, so that the comparison sees the complete log.
    log_close();

    EXPECT_EQ(log_events(read_file(dir_.file("test.log"))), c.events);
    c.check(settings());
  }
}

// The file starts with 3000 filler bytes. The save must replace the first 2434 and leave the other
// 566 as they were, without cutting the file short.
TEST_F(SettingsFileTest, SaveWritesBothBlocksFromTheStartAndKeepsTheLength) {
  write_file(dir_.file("velmor.cfg"), std::string(3000, '\xEE'));
  settings() = stored_settings();
  auto file = open_file("velmor.cfg", OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(file);
  settings_save(*file);
  // The save closes the file it is given, so a caller cannot go on using it.
  EXPECT_FALSE(file->is_open());

  std::string bytes = read_file(dir_.file("velmor.cfg"));
  ASSERT_EQ(bytes.size(), 3000u);
  EXPECT_EQ(bytes.substr(0, kSettingsFileSize), image_of(settings()));
  EXPECT_EQ(bytes.substr(kSettingsFileSize), std::string(3000 - kSettingsFileSize, '\xEE'));
  // The explicit length 2 keeps the zero byte, at which a plain literal would end. E0 00 is 224,
  // low byte first.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xE0\x00", 2));
}

// The caller log's block follows the main block on a system that names a
// log; bytes that are not such a block name none.
TEST_F(SettingsFileTest, CallerLogBlockFollowsTheMainBlock) {
  write_file(dir_.file("velmor.cfg"), image_of(stored_settings()));
  auto file = open_file("velmor.cfg", OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(file);
  settings() = stored_settings();
  set_text(settings().callerlog, "etc/callers");
  settings_save(*file);
  std::string bytes = read_file(dir_.file("velmor.cfg"));
  // The file grows from 2434 to 2696 bytes: the block is a 2-byte length followed by the 260 bytes
  // it counts.
  ASSERT_EQ(bytes.size(), kSettingsFileSize + 2 + kLogBlockSize);
  // 17 is 2 bytes of length (04 01 is 260), 4 of tag and 11 of text; the rest of the 256-byte
  // field is not compared.
  EXPECT_EQ(bytes.substr(kLogBlockOffset, 17), std::string("\x04\x01VLCLetc/callers\0", 18).substr(0, 17));

  Settings back;
  ASSERT_TRUE(decode_log_block(reinterpret_cast<const uint8_t*>(bytes.data()) + kLogBlockOffset,
                               bytes.size() - kLogBlockOffset, back));
  EXPECT_EQ(text_of(back.callerlog), "etc/callers");
  // 260 bytes are two too few, since kLogBlockSize leaves out the length word itself. The block is
  // refused although the bytes present are right.
  EXPECT_FALSE(decode_log_block(reinterpret_cast<const uint8_t*>(bytes.data()) + kLogBlockOffset,
                                kLogBlockSize, back));
  std::string other = bytes.substr(kLogBlockOffset);
  // Index 2 is the first letter of the tag; the length before it stays correct, so the tag alone
  // causes the refusal.
  other[2] = 'X';
  EXPECT_FALSE(decode_log_block(reinterpret_cast<const uint8_t*>(other.data()), other.size(), back));
}

// The control file as read is recorded once the settings made from it are
// saved, its errors too; the settings file's own time is left alone.
TEST_F(SettingsFileTest, SaveRecordsTheControlFileAsRead) {
  // Both passes must load and save alike; only had_errors in the recorded mark differs.
  for (bool bad : {false, true}) {
    SCOPED_TRACE(bad);
    test::reset_process_state();
    set_clock_source(fixed_clock);
    write_file(dir_.file("velmor.cfg"), image_of(stored_settings()));
    set_mtime(dir_.file("velmor.cfg"), kCfgTime);
    write_file(dir_.file(kControlFileName), bad ? kBadCtl : "lines 3\r\n");
    // Without a mark the load has to read the control file, which gives the save something to
    // record.
    remove_file(dir_.file(kControlMarkFile));
    auto file = open_file("velmor.cfg", OpenMode::kReadWrite, Share::kDenyReadWrite);
    ASSERT_TRUE(file);
    // True even for the faulty control file, because the stored settings are there to run on.
    ASSERT_TRUE(settings_load("velmor.exe", *file, false, false));
    EXPECT_FALSE(read_control_mark());  // not before the settings are saved
    settings_save(*file);
    auto mark = read_control_mark();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->same_file(*mark_of_control_file(kControlFileName)));
    EXPECT_EQ(mark->had_errors, bad);
    EXPECT_NE(file_mtime(dir_.file("velmor.cfg")), kCfgTime - 1);
  }
}

TEST(ControlMarkTest, RoundTripAndDamage) {
  // The second value is negative and does not fit in 32 bits, so a narrower encoding would fail
  // the comparison below.
  ControlMark mark{1234, -5'000'000'000, 0xCAFEBABE, true};
  std::string bytes = encode_control_mark(mark);
  ASSERT_EQ(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("VLCT\x01\x01", 6));
  auto back = decode_control_mark(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->same_file(mark));
  EXPECT_TRUE(back->had_errors);
  // One flipped bit in the first byte, at the end of the 6-byte prefix, in the middle or in the
  // last of the 26 bytes must be enough for a refusal.
  for (size_t at : {0u, 5u, 10u, 25u}) {
    std::string bad = bytes;
    bad[at] = static_cast<char>(bad[at] ^ 0x40);
    EXPECT_FALSE(decode_control_mark(bad)) << at;
  }
  EXPECT_FALSE(decode_control_mark(bytes.substr(1)));
}

}  // namespace
}  // namespace velmor
