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
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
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
    run("2026-12-16 09:30:00", {"-", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
    log_off(shape("Bob", 10, 30));
    run("2026-12-16 10:40:00", {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
    log_off(shape("Cy", 11, 15));
    settings_before = stored();
    top_callers_before = test::read_file(file("vl_calls.bbs"));
    statistics_before = test::read_file(file("vl_sys.bbs"));
  }

  std::string file(const std::string& name) const { return dir_.file(name.c_str()); }
  const std::string& path() const { return dir_.path(); }

  void log_off(const test::UserSpec& u) {
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
  }
  // The log goes where a run as nobody may write it.
  std::string log_path() const { return logs_.file("log.txt"); }

  // For a run as nobody: every folder and file open to all, as a BBS's
  // folder is to the user the BBS runs as; the row then takes away what it
  // tests.
  void open_to_all() {
    namespace fs = std::filesystem;
    for (const std::string& root : {dir_.path(), logs_.path()}) {
      fs::permissions(root, fs::perms::all, fs::perm_options::add);
      for (const auto& e : fs::recursive_directory_iterator(root))
        fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    }
  }
  // Back to the tests' own: the folder readable and writable again.
  void close_to_all() { chmod(dir_.path().c_str(), 0700); }

  // The settings as the file holds them.
  Settings stored() const {
    std::string bytes = test::read_file(file("velmor.cfg"));
    Settings s;
    if (bytes.size() < kSettingsFileSize) return s;
    auto b = reinterpret_cast<const uint8_t*>(bytes.data());
    ColourBlock colours;
    MainBlock main;
    std::copy(b + 2, b + 2 + kColourBlockSize, colours.begin());
    std::copy(b + kMainBlockOffset, b + kSettingsFileSize, main.begin());
    decode_colour_block(colours, s);
    decode_main_block(main, s);
    return s;
  }

  Settings settings_before;
  std::string top_callers_before;
  std::string statistics_before;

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
  test::ScopedTempDir logs_;
};

struct Row {
  const char* what;
  std::function<void(BadInputTest&)> damage;
  std::vector<std::string> args;  // default: a caller's run with every report
  int exit_code;
  const char* message;  // in the log (after the head), on the console
  std::function<void(BadInputTest&)> check;  // nothing else lost
  bool needs_permissions = false;             // run as nobody when root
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
// The caller of the row's run is not taken in: nothing of the call is
// stored (a run refused after the call was kept leaves it for the next).
void call_not_taken_in(BadInputTest& t) {
  EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"}));
  EXPECT_EQ(t.usage_minutes(1, 11), 0);
}
// The statistics and the reports made from the user file are as they were.
void statistics_kept(BadInputTest& t) {
  EXPECT_EQ(t.stored().basecalls, t.settings_before.basecalls);
  EXPECT_EQ(t.stored().statsfrom.day, t.settings_before.statsfrom.day);
  EXPECT_EQ(test::read_file(t.file("vl_calls.bbs")), t.top_callers_before);
  EXPECT_EQ(test::read_file(t.file("vl_sys.bbs")), t.statistics_before);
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
      // No waiting for a lock that is not the problem (the default /t waits
      // two minutes).
      {"settings file read-only",
       [](BadInputTest& t) { chmod(t.file("velmor.cfg").c_str(), 0444); }, {}, 1,
       "Cannot open config file velmor.cfg in ", call_not_taken_in, true},
      {"working folder read-only, no settings file",
       [](BadInputTest& t) {
         remove_file(t.file("velmor.cfg"));
         chmod(t.path().c_str(), 0555);
       },
       {}, 1, "Cannot create config file velmor.cfg in ",
       [](BadInputTest& t) {
         call_not_taken_in(t);
         EXPECT_FALSE(test::exists(t.file("velmor.cfg")));
       },
       true},
      {"working folder read-only", [](BadInputTest& t) { chmod(t.path().c_str(), 0555); }, {}, 3,
       "Error writing [USAGE01.DAT.new]: Permission denied; the call is not stored.",
       call_not_taken_in, true},
      {"no settings file and no control file",
       [](BadInputTest& t) {
         remove_file(t.file("velmor.cfg"));
         remove_file(t.file("velmor.ctl"));
       },
       {}, 1, "No settings file velmor.cfg and no control file velmor.ctl in ",
       [](BadInputTest& t) {
         call_not_taken_in(t);
         EXPECT_FALSE(test::exists(t.file("velmor.cfg")));
       }},
      {"control file missing, letter C", [](BadInputTest& t) { remove_file(t.file("velmor.ctl")); },
       {"C", "LASTUS01.BBS", "USER.BBS", "./", "/n1"}, 3,
       "No control file velmor.ctl to read again (letter C); the stored settings stay in force.",
       all_whole},
      {"control file with a typo",
       [](BadInputTest& t) {
         test::write_file(t.file("velmor.ctl"), test::read_file(t.file("velmor.ctl")) + "bbsnme Typo\n");
       },
       {"C", "LASTUS01.BBS", "USER.BBS", "./", "/n1"}, 3,
       "Errors in control file velmor.ctl (velmor.ctl line 4: unknown word [bbsnme]); the "
       "settings stored from the last good one stay in force.",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(text_of(t.stored().bbsname), "Test BBS");
         EXPECT_EQ(t.stored().lastcallers, 10);
       }},
      {"control file garbage",
       [](BadInputTest& t) { test::write_file(t.file("velmor.ctl"), "bbsname Test_BBS zorgle 12\n"); },
       {"C", "LASTUS01.BBS", "USER.BBS", "./", "/n1"}, 3,
       "Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[zorgle]", all_whole},
      {"last-user file missing", [](BadInputTest& t) { remove_file(t.file("LASTUS01.BBS")); }, {}, 3,
       "! LASTUSER file not found! - File=[LASTUS01.BBS]",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file named in another case", [](BadInputTest&) {},
       {"RATYUONI", "lastus01.bbs", "USER.BBS", "./", "/n1"}, 0,
       "Last-user file [lastus01.bbs] not found, using [LASTUS01.BBS].", all_whole},
      {"last-user file empty", [](BadInputTest& t) { test::write_file(t.file("LASTUS01.BBS"), ""); }, {}, 3,
       "Error reading last-user file [LASTUS01.BBS]: 0 of 240 bytes, not a whole record; nobody "
       "is taken in.",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("LASTUS01.BBS"), test::read_file(t.file("LASTUS01.BBS")).substr(0, 100));
       },
       {}, 3,
       "Error reading last-user file [LASTUS01.BBS]: 100 of 240 bytes, not a whole record; "
       "nobody is taken in.",
       [](BadInputTest& t) { EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"})); }},
      {"last-user file too long",
       [](BadInputTest& t) {
         test::write_file(t.file("LASTUS01.BBS"), test::read_file(t.file("LASTUS01.BBS")) + garbage(300, 3));
       },
       {}, 0, "Added user Cy.", all_whole},
      {"user file missing", [](BadInputTest& t) { remove_file(t.file("USER.BBS")); }, {}, 3,
       "Error - cannot open user file! [USER.BBS]: No such file or directory",
       [](BadInputTest& t) {
         all_whole(t);
         statistics_kept(t);
       }},
      {"user file named in another case", [](BadInputTest&) {},
       {"RATYUONI", "LASTUS01.BBS", "user.bbs", "./", "/n1"}, 0,
       "User file [user.bbs] not found, using [USER.BBS].", all_whole},
      {"user file empty", [](BadInputTest& t) { test::write_file(t.file("USER.BBS"), ""); }, {}, 3,
       "The first user file holds no records; the top and statistics reports and the statistics "
       "baseline stay as they were.",
       [](BadInputTest& t) {
         all_whole(t);
         statistics_kept(t);
       }},
      {"user file of its first record only",
       [](BadInputTest& t) {
         test::write_file(t.file("USER.BBS"), test::read_file(t.file("USER.BBS")).substr(0, 240));
       },
       {}, 0, "No users in the first user file besides its first record",
       [](BadInputTest& t) {
         all_whole(t);
         statistics_kept(t);
       }},
      {"user file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("USER.BBS"), test::read_file(t.file("USER.BBS")).substr(0, 600));
       },
       {}, 0, "- Top Callers          ... Ok.", all_whole},
      // Its first record's length byte steps past the end: no users.
      {"user file garbage", [](BadInputTest& t) { test::write_file(t.file("USER.BBS"), garbage(2400, 4)); }, {},
       0, "No users in the first user file besides its first record",
       [](BadInputTest& t) {
         all_whole(t);
         statistics_kept(t);
       }},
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
       "No callers file [velmor2.dat] yet.",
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
      {"report folder missing", [](BadInputTest&) {},
       {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "nodir/", "/n1"}, 1,
       "Report folder [nodir/] does not exist.", call_not_taken_in},
      {"report folder named without its slash", [](BadInputTest&) {},
       {"I", "LASTUS01.BBS", "USER.BBS", "reports", "/n1"}, 1,
       "Report folder [reports] does not exist.",
       [](BadInputTest& t) {
         call_not_taken_in(t);
         EXPECT_FALSE(test::exists(t.file("reportsvl_info.bbs")));
       }},
      {"arguments in the wrong order", [](BadInputTest&) {},
       {"RATYUONI", "LASTUS01.BBS", "./", "USER.BBS", "/n1"}, 1,
       "Report folder [USER.BBS] is not a folder.",
       [](BadInputTest& t) {
         call_not_taken_in(t);
         EXPECT_FALSE(test::exists(t.file("USER.BBSvl_node.bbs")));
       }},
      {"report folder read-only", [](BadInputTest& t) { mkdir(t.file("ro").c_str(), 0555); },
       {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "ro/", "/n1"}, 3,
       "Cannot write report Today's Callers [ro/vl_today.bbs]: Permission denied", all_whole, true},
      // The report on file is not what the run makes (a report that came
      // out unchanged is not written again).
      {"disk full",
       [](BadInputTest& t) { test::write_file(t.file("vl_today.bbs"), "an older report\r\n"); },
       {}, 3, "\xFE Today's Callers      ... Error.",
       [](BadInputTest& t) {
         // Nothing could be written: everything is as it was, and the next
         // run takes the caller in.
         call_not_taken_in(t);
         t.run("2026-12-16 11:31:00", {"-", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
         all_whole(t);
       },
       false, true},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BadInputTest t;
    test::RunOptions options;
    if (row.needs_permissions) {
      // For root no file is read-only: the run is made as nobody.
      t.open_to_all();
      options.unprivileged = true;
    }
    row.damage(t);
    std::string before_reports = test::read_file(t.file("vl_today.bbs"));
    std::vector<std::string> args = row.args;
    if (args.empty()) args = {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1"};
    args.push_back("/f" + t.log_path());
    args.push_back("/l9");
    test::RunResult r;
    if (row.disk_full) {
      // A limit of no bytes per file: every write fails as on a full disk.
      options.file_limit = 0;
      r = test::run_program_at("2026-12-16 11:30:00", t.path(), args, options);
      EXPECT_EQ(test::read_file(t.file("vl_today.bbs")), before_reports);
    } else {
      r = test::run_program_at("2026-12-16 11:30:00", t.path(), args, options);
    }
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
    // Every failure is said on standard error.
    if (row.exit_code != 0) {
      EXPECT_NE(r.err.find("! "), std::string::npos) << r.err;
    }
    std::string log = test::exists(t.log_path()) ? test::read_file(t.log_path()) : "";
    bool found = log.find(row.message) != std::string::npos ||
                 r.out.find(row.message) != std::string::npos ||
                 r.err.find(row.message) != std::string::npos;
    EXPECT_TRUE(found) << row.message << "\n" << log << r.out << r.err;
    t.close_to_all();
    row.check(t);
  }
}

}  // namespace
}  // namespace velmor
