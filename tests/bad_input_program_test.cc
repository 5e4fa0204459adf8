// The table of bad inputs (docs/bad-input.md): each file of each kind
// missing, empty, cut short, too long or garbage, a report directory that
// does not exist or may not be written, a full disk. Each row is one run of
// the built program over the same small BBS; it checks the message, the
// exit code and that nothing else was lost.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "callers/caller_list.h"
#include "callers/usage_file.h"
#include "config/settings_format.h"
#include "platform/file.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

std::string garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

test::UserSpec shape(const char* name, int hour, int onfor) {
  test::UserSpec u;
  u.name = name;
  u.day = 16;
  u.hour = hour;
  u.onfor = onfor;
  return u;
}

// A day of a small BBS: settings, two callers in today's list, one in
// yesterday's and in the last callers, usage of node 1, a user file, every
// report written once. Then node 1's next caller logs off.
class BadInputTest {
 public:
  BadInputTest() {
    test::write_file(file("velmor.ctl"), "bbsname Test_BBS lines 2 timeout 0 lastcallers 10 calllistnewusers yes\n"
                 "callprivilnewb twit callprivilnolista hidden callprivilnolistb twit\n"
                 "callprivilmaskeda hidden callprivilmaskedb twit callprivilhidden hidden\n");
    std::string users;
    for (const char* name : {"Ann", "Bob", "Cy"}) users += test::encode_user(test::make_user(shape(name, 9, 5)));
    test::write_file(file("USER.BBS"), users);
    test::write_file(file(kYesterdayFile), test::encode_user(test::make_user(shape("Zed", 20, 5))));
    log_off(shape("Ann", 9, 20));
    run("2026-12-16 09:30:00", {"_", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
    log_off(shape("Bob", 10, 30));
    run("2026-12-16 10:40:00", {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
    log_off(shape("Cy", 11, 15));
  }

  std::string file(const std::string& name) const { return dir_.file(name.c_str()); }
  const std::string& path() const { return dir_.path(); }

  void log_off(const test::UserSpec& u) {
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
  }
  test::RunResult run(const char* when, const std::vector<std::string>& args) {
    auto r = test::run_program_at(when, dir_.path(), args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  Names list(const char* name) const {
    return test::names_of(test::decode_list(test::read_file(file(name))));
  }
  int usage_minutes(int node, int hour) const {
    std::string bytes = test::read_file(file(usage_file_name(node)));
    if (bytes.size() < kUsageFileSize) return -1;
    UsageImage image;
    decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
    return image[1].minutes[static_cast<size_t>(hour)];
  }

 private:
  test::ScopedTempDir dir_;
};

struct Row {
  const char* what;
  std::function<void(BadInputTest&)> damage;
  std::vector<std::string> args;  // default: a caller's run with every report
  int exit_code;
  const char* message;  // in the log (after the head), on the console
  std::function<void(BadInputTest&)> check;  // nothing else lost
  bool needs_permissions = false;             // root may write anything
  bool disk_full = false;
};

// The caller of the row's run and the two before are each in today's list
// once; yesterday's list is as it was.
void lists_whole(BadInputTest& t) {
  EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(t.list(kYesterdayFile), (Names{"Zed"}));
}
void usage_whole(BadInputTest& t) {
  EXPECT_EQ(t.usage_minutes(1, 9), 20);
  EXPECT_EQ(t.usage_minutes(1, 10), 30);
  EXPECT_EQ(t.usage_minutes(1, 11), 15);
}
void all_whole(BadInputTest& t) {
  lists_whole(t);
  usage_whole(t);
  EXPECT_EQ(test::read_file(t.file("velmor.cfg")).size(), kSettingsFileSize);
}

TEST(BadInputProgramTest, EveryRow) {
  std::vector<Row> rows = {
      {"settings file missing", [](BadInputTest& t) { remove_file(t.file("velmor.cfg")); }, {}, 0,
       "Creating config file [velmor.cfg]", all_whole},
      {"settings file empty", [](BadInputTest& t) { test::write_file(t.file("velmor.cfg"), ""); }, {}, 0,
       "Config file damaged, rebuilding", all_whole},
      {"settings file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("velmor.cfg"), test::read_file(t.file("velmor.cfg")).substr(0, 1000));
       },
       {}, 0, "Config file damaged, rebuilding", all_whole},
      {"settings file garbage",
       [](BadInputTest& t) { test::write_file(t.file("velmor.cfg"), garbage(kSettingsFileSize, 1)); }, {}, 0,
       "Config file damaged, rebuilding", all_whole},
      {"settings file too long",
       [](BadInputTest& t) {
         test::write_file(t.file("velmor.cfg"), test::read_file(t.file("velmor.cfg")) + garbage(600, 2));
       },
       {}, 0, "Added user Cy.",
       [](BadInputTest& t) {
         lists_whole(t);
         usage_whole(t);
         EXPECT_EQ(test::read_file(t.file("velmor.cfg")).size(), kSettingsFileSize + 600);
       }},
      {"settings file read-only",
       [](BadInputTest& t) { chmod(t.file("velmor.cfg").c_str(), 0444); },
       {"TU", "LASTUS01.BBS", "USER.BBS", "./", "/n1", "/t0"}, 1, "Error opening config file velmor.cfg",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }, true},
      {"control file missing, letter C", [](BadInputTest& t) { remove_file(t.file("velmor.ctl")); },
       {"C", "LASTUS01.BBS", "USER.BBS", "./", "/n1"}, 0, "Error reading control file velmor.ctl",
       all_whole},
      {"control file garbage",
       [](BadInputTest& t) { test::write_file(t.file("velmor.ctl"), "bbsname Test_BBS zorgle 12\n"); },
       {"C", "LASTUS01.BBS", "USER.BBS", "./", "/n1"}, 0,
       "Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[zorgle]", all_whole},
      {"last-user file missing", [](BadInputTest& t) { remove_file(t.file("LASTUS01.BBS")); }, {}, 3,
       "! LASTUSER file not found! - File=[LASTUS01.BBS]",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file empty", [](BadInputTest& t) { test::write_file(t.file("LASTUS01.BBS"), ""); }, {}, 3,
       "Reading last caller. [LASTUS01.BBS] Error reading 240 bytes.",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("LASTUS01.BBS"), test::read_file(t.file("LASTUS01.BBS")).substr(0, 100));
       },
       {}, 3, "Reading last caller. [LASTUS01.BBS] Error reading 240 bytes.",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file too long",
       [](BadInputTest& t) {
         test::write_file(t.file("LASTUS01.BBS"), test::read_file(t.file("LASTUS01.BBS")) + garbage(300, 3));
       },
       {}, 0, "Added user Cy.", all_whole},
      {"user file missing", [](BadInputTest& t) { remove_file(t.file("USER.BBS")); }, {}, 0,
       "Error opening user file [USER.BBS].", all_whole},
      {"user file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("USER.BBS"), test::read_file(t.file("USER.BBS")).substr(0, 600));
       },
       {}, 0, "- Top Callers          ... Ok.", all_whole},
      {"user file garbage", [](BadInputTest& t) { test::write_file(t.file("USER.BBS"), garbage(2400, 4)); }, {},
       0, "- System Stats         ... Ok.", all_whole},
      {"today's list cut short",
       [](BadInputTest& t) {
         test::write_file(t.file(kTodayFile), test::read_file(t.file(kTodayFile)).substr(0, 600));
       },
       {}, 0, "Added user Cy.", all_whole},
      {"today's list garbage at the end",
       [](BadInputTest& t) {
         test::write_file(t.file(kTodayFile), test::read_file(t.file(kTodayFile)) + garbage(100, 5));
       },
       {}, 0, "Added user Cy.", all_whole},
      {"yesterday's list missing", [](BadInputTest& t) { remove_file(t.file(kYesterdayFile)); }, {}, 0,
       "Error opening callers file [velmor2.dat].",
       [](BadInputTest& t) {
         EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob", "Cy"}));
         usage_whole(t);
       }},
      {"last callers list cut short",
       [](BadInputTest& t) {
         test::write_file(t.file(kLastCallersFile), test::read_file(t.file(kLastCallersFile)).substr(0, 300));
       },
       {}, 0, "Added user to last n callers Cy.",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(t.list(kLastCallersFile), (Names{"Ann", "Cy"}));
       }},
      {"usage file cut short",
       [](BadInputTest& t) { test::write_file(t.file("USAGE01.DAT"), std::string(100, '\0')); }, {}, 0,
       "Error usage file size is 100, expecting 8827, resetting!",
       [](BadInputTest& t) {
         lists_whole(t);
         EXPECT_EQ(t.usage_minutes(1, 11), 15);
         EXPECT_EQ(test::read_file(t.file("USAGE01.DAT")).size(), kUsageFileSize);
       }},
      {"usage file too long",
       [](BadInputTest& t) {
         test::write_file(t.file("USAGE01.DAT"), test::read_file(t.file("USAGE01.DAT")) + garbage(500, 6));
       },
       {}, 0, "Added user Cy.",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(test::read_file(t.file("USAGE01.DAT")).size(), kUsageFileSize);
       }},
      {"usage file garbage",
       [](BadInputTest& t) { test::write_file(t.file("USAGE02.DAT"), garbage(kUsageFileSize, 7)); }, {}, 0,
       "- Node Usage           ... Ok.", all_whole},
      {"report directory missing", [](BadInputTest&) {},
       {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "nodir/", "/n1"}, 0,
       "- Today's Callers      ...  on file [nodir/vl_today.bbs]", all_whole},
      {"report directory read-only",
       [](BadInputTest& t) {
         mkdir(t.file("ro").c_str(), 0555);
       },
       {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "ro/", "/n1"}, 0,
       "- Today's Callers      ...  on file [ro/vl_today.bbs]", all_whole, true},
      // The report on file is not what the run makes (a report that came
      // out unchanged is not written again).
      {"disk full",
       [](BadInputTest& t) { test::write_file(t.file("vl_today.bbs"), "an older report\r\n"); },
       {}, 3, "\xFE Today's Callers      ... Error.",
       [](BadInputTest& t) {
         // Nothing could be written: everything is as it was, and the next
         // run takes the caller in.
         EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"}));
         EXPECT_EQ(t.usage_minutes(1, 11), 0);
         t.run("2026-12-16 11:31:00", {"_", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
         all_whole(t);
       },
       false, true},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needs_permissions && geteuid() == 0) continue;
    BadInputTest t;
    row.damage(t);
    std::string before_reports = test::read_file(t.file("vl_today.bbs"));
    std::vector<std::string> args = row.args;
    if (args.empty()) args = {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1"};
    args.push_back("/flog.txt");
    args.push_back("/l9");
    test::RunResult r;
    if (row.disk_full) {
      // A limit of no bytes per file: every write fails as on a full disk.
      // faketime's library is loaded directly: its wrapper needs a file of
      // its own.
      std::string command = "ulimit -f 0; trap '' XFSZ; LD_PRELOAD='" + test::faketime_library() +
                            "' FAKETIME='@2026-12-16 11:30:00' exec '" + test::program_path() + "'";
      for (const auto& a : args) command += " '" + a + "'";
      r = test::run_command(t.path(), {"sh", "-c", command}, test::faketime_env());
      EXPECT_EQ(test::read_file(t.file("vl_today.bbs")), before_reports);
    } else {
      r = test::run_program_at("2026-12-16 11:30:00", t.path(), args);
    }
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
    std::string log = test::exists(t.file("log.txt")) ? test::read_file(t.file("log.txt")) : "";
    bool found = log.find(row.message) != std::string::npos ||
                 r.out.find(row.message) != std::string::npos ||
                 r.err.find(row.message) != std::string::npos;
    EXPECT_TRUE(found) << row.message << "\n" << log << r.out << r.err;
    row.check(t);
  }
}

}  // namespace
}  // namespace velmor
