// A stamp beyond any date in the settings file or in an earlier version's
// roll-over journal: the run ends (under a time limit, since such a day
// once made it loop for good), names what it dropped, and keeps the running
// totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/settings.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

// The largest value a 32-bit day can hold; the expected message spells it out as 2147483647.
constexpr int32_t kFarDay = INT32_MAX;
// Written into the settings by the fixture and compared again after the run, so a reset of the
// statistics period would show.
const Stamp kStatsFrom{day_number(2026, 1, 1), 3600};

// Each user is on for 20 minutes, so one call taken in moves the running total by exactly 20.
test::UserSpec shape(const char* name, int hour, int calls) {
  test::UserSpec u;
  u.name = name;
  u.hour = hour;
  u.onfor = 20;
  u.calls = calls;
  return u;
}

// One node's BBS at 11:30 on 16 December 2026: Bob called today, Zed
// yesterday, Cy has just logged off; the settings hold running totals and
// a last run earlier today.
class DamagedStampTest {
 public:
  explicit DamagedStampTest(const std::function<void(Settings&)>& change) {
    test::write_file(file("velmor.ctl"), "timeout 0 lastcallers 10\n");
    Settings s;
    settings_reset_main(s, kStatsFrom);
    s.lastrun = {day_number(2026, 12, 16), 9 * 3600};
    s.basecalls = 10;
    s.totalonfor = 12345;
    s.newusers = 7;
    s.timeout = 0;
    s.lastcallers = 10;
    // The case's damage goes in after the good values and before encoding, so it reaches the disk
    // and replaces only what the case names.
    change(s);
    auto image = encode_settings_file(s);
    test::write_file(file("velmor.cfg"), std::string(image.begin(), image.end()));
    auto exe_time = file_mtime(test::program_path());
    EXPECT_TRUE(exe_time);
    // Dates the settings at least one second after the program file, and no earlier than the real
    // time now: a program stamped 1000 with the clock at 1000 gives 1001.
    test::set_mtime(file("velmor.cfg"), std::max<int64_t>(*exe_time + 1, std::time(nullptr)));
    std::string users;
    for (const char* name : {"Bob", "Cy", "Zed"}) users += test::encode_user(test::make_user(shape(name, 9, 5)));
    test::write_file(file("USER.BBS"), users);
    test::write_file(file(kTodayFile), test::encode_user(test::make_user(shape("Bob", 10, 5))));
    test::write_file(file(kYesterdayFile), test::encode_user(test::make_user(shape("Zed", 20, 5))));
    // Cy is in neither day's list yet, so his name in today's list can only come from the run
    // taking in this last-user file.
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(shape("Cy", 11, 5))));
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }
  Names list(const char* name) const {
    return test::names_of(test::decode_list(test::read_file(file(name))));
  }
  // Reads back what the run left on disk. The size is checked before the copy from a fixed offset;
  // a short file gives a default Settings.
  Settings stored() const {
    std::string bytes = test::read_file(file("velmor.cfg"));
    Settings s;
    if (bytes.size() < kSettingsFileSize) return s;
    MainBlock main;
    std::copy_n(bytes.begin() + kMainBlockOffset, main.size(), main.begin());
    decode_main_block(main, s);
    return s;
  }

 private:
  test::ScopedTempDir dir_;
};

// Nine bytes: the day at 0 to 3, the seconds at 4 to 7, and at 8 whether the list existed.
std::string journal(const Stamp& moment, bool list_existed) {
  std::string bytes(9, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(bytes.data());
  encode_i32(b, moment.day);
  encode_i32(b + 4, moment.secs);
  b[8] = list_existed ? 1 : 0;
  return bytes;
}

TEST(DamagedStampProgramTest, TheRunEndsAndKeepsTheTotals) {
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
    std::string journal;  // empty: none
    const char* message;
  } cases[] = {
      {"lastrun beyond any date", [](Settings& s) { s.lastrun = {kFarDay, 3600}; }, "",
       "?Config file damaged: lastrun is day 2147483647 second 3600, taken as now."},
      {"roll-over journal beyond any date", [](Settings&) {}, journal({kFarDay, 3600}, true),
       "?Roll-over journal [velmor.rol] damaged: the files are taken as they are."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamagedStampTest t(c.change);
    if (!c.journal.empty()) test::write_file(t.file(kEarlierRollover), c.journal);
    test::RunOptions limited;
    limited.time_limit = 20;
    auto r = test::run_program_at("2026-12-16 11:30:00", t.path(),
                                  {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1", "/t0",
                                   "/flog.txt", "/l9"},
                                  limited);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string log = test::exists(t.file("log.txt")) ? test::read_file(t.file("log.txt")) : "";
    auto messages = test::log_messages(log);
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << log;
    EXPECT_FALSE(test::exists(t.file(kEarlierRollover)));

    // Not a new day: Cy joins today's list and nothing rolled over.
    EXPECT_EQ(t.list(kTodayFile), (Names{"Bob", "Cy"}));
    EXPECT_EQ(t.list(kYesterdayFile), (Names{"Zed"}));
    Settings s = t.stored();
    EXPECT_EQ(s.totalonfor, 12345u + 20u);
    EXPECT_EQ(s.newusers, 7u);
    EXPECT_EQ(s.basecalls, 10);
    EXPECT_EQ(s.statsfrom.day, kStatsFrom.day);
    EXPECT_EQ(s.statsfrom.secs, kStatsFrom.secs);
    EXPECT_EQ(s.lastrun.day, day_number(2026, 12, 16));
  }
}

}  // namespace
}  // namespace velmor
