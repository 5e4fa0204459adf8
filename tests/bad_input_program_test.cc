// The table of bad inputs (docs/bad-input.md): each file of each kind
// missing, empty, cut short, too long or garbage, a report directory that
// does not exist or may not be written, a full disk, the store damaged, of a
// newer program or missing. Each row is one run of the built program over
// the same small BBS; it checks the message, the exit code and that nothing
// else was lost.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/settings.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "formats/usage_file.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "tests/caller_fixture.h"
#include "tests/earlier_files_fixture.h"
#include "tests/store_fixture.h"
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

constexpr char kStoreName[] = "velmor.db";

// The store's schema version, set and read as another program would: -1
// when it cannot be read.
int store_version(const std::string& path, int set = -1) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    if (set >= 0) sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(set)).c_str(),
                               nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return version;
}

// Folds the store's log into its file, as SQLite does once the log grows:
// damage to the file's bytes is then damage to the store, not to pages
// that the log holds newer copies of.
void fold_store_log(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The log is opened with the first read.
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_OK);
  int log_pages = -1, folded = -1;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_pages, &folded),
            SQLITE_OK);
  EXPECT_EQ(log_pages, 0);  // truncated: every page is in the file
  sqlite3_close(db);
}

// A call kept in node 1's inbox by a run of the version before the store
// that could not take it in.
std::string earlier_inbox_entry(const char* name, int minute, uint32_t number) {
  test::UserSpec u;
  u.name = name;
  u.hour = 10;
  u.minute = minute;
  u.onfor = 5;
  EarlierKept call;
  call.number = number;
  call.kept_at = {day_number(2026, 12, 16), 10 * 3600 + (minute + 5) * 60};
  encode_max_user(test::make_user(u), call.record.data());
  return test::earlier_inbox_entry(call);
}

// The store and the files SQLite keeps beside it while it is open.
bool is_store_file(const std::string& name) { return name.rfind(kStoreName, 0) == 0; }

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

  // The folder's files (the store aside) and the store's rows, just before
  // the row's run.
  std::map<std::string, std::string> files_before;
  std::string store_before;
  void take_snapshot() {
    files_before.clear();
    for (const std::string& name : file_names()) files_before[name] = test::read_file(file(name));
    store_before = test::store_dump(file(kStoreName));
  }
  std::vector<std::string> file_names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string name = e.path().filename().string();
      if (e.is_regular_file() && !is_store_file(name)) names.push_back(name);
    }
    return names;
  }

  // What the row's run said: its log, standard output and standard error.
  std::string said;
  bool has_said(const std::string& text) const { return said.find(text) != std::string::npos; }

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
  std::vector<std::string> env = {};          // added to the run's environment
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
// Settings made anew: the running totals come back from the store, with
// the caller's 15 minutes.
void settings_rebuilt(BadInputTest& t) {
  all_whole(t);
  EXPECT_EQ(t.stored().totalonfor, t.settings_before.totalonfor + 15);
}
// A run that stopped before writing: every file (lists, usage files,
// settings, reports) and the store's rows as they were, and no file made.
void nothing_written(BadInputTest& t) {
  for (const auto& [name, bytes] : t.files_before)
    EXPECT_EQ(test::read_file(t.file(name)), bytes) << name;
  for (const std::string& name : t.file_names())
    EXPECT_EQ(t.files_before.count(name), 1u) << name << " was made";
  EXPECT_EQ(test::store_dump(t.file(kStoreName)), t.store_before);
}
// The first run after the fault takes the caller in, once.
void next_run_takes_the_call_in(BadInputTest& t) {
  t.run("2026-12-16 11:31:00", {"-", "LASTUS01.BBS", "USER.BBS", "./", "/n1"});
  all_whole(t);
  EXPECT_EQ(t.list(kLastCallersFile), (Names{"Ann", "Bob", "Cy"}));
}

TEST(BadInputProgramTest, EveryRow) {
  std::vector<Row> rows = {
      {"settings file missing", [](BadInputTest& t) { remove_file(t.file("velmor.cfg")); }, {}, 0,
       "Creating config file [velmor.cfg]", settings_rebuilt},
      {"settings file empty", [](BadInputTest& t) { test::write_file(t.file("velmor.cfg"), ""); }, {}, 0,
       "Config file damaged, rebuilding", settings_rebuilt},
      {"settings file cut short",
       [](BadInputTest& t) {
         test::write_file(t.file("velmor.cfg"), test::read_file(t.file("velmor.cfg")).substr(0, 1000));
       },
       {}, 0, "Config file damaged, rebuilding", settings_rebuilt},
      {"settings file garbage",
       [](BadInputTest& t) { test::write_file(t.file("velmor.cfg"), garbage(kSettingsFileSize, 1)); }, {}, 0,
       "Config file damaged, rebuilding", settings_rebuilt},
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
         EXPECT_TRUE(t.has_said(": Permission denied\n")) << t.said;
         call_not_taken_in(t);
         EXPECT_FALSE(test::exists(t.file("velmor.cfg")));
       },
       true},
      // SQLite makes its log and index files beside the store: neither the
      // keep nor the take-in can write it.
      {"working folder read-only", [](BadInputTest& t) { chmod(t.path().c_str(), 0555); }, {}, 1,
       "Cannot keep the call of Cy in the store [velmor.db]: attempt to write a readonly database; "
       "it is taken in now if this run can.",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said("! Error in the store [velmor.db]: attempt to write a readonly "
                                "database while ")) << t.said;
         EXPECT_TRUE(t.has_said("; nothing is written, and the calls wait for the next run."));
         nothing_written(t);
         next_run_takes_the_call_in(t);
       },
       true},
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
      // A new BBS with only its sysop: no report on file to keep, so each
      // is written saying so; still no baseline.
      {"user file of its first record only on a new system",
       [](BadInputTest& t) {
         test::remove_all_but(t.path(), {"velmor.ctl", "USER.BBS", "LASTUS01.BBS"});
         test::write_file(t.file("USER.BBS"), test::read_file(t.file("USER.BBS")).substr(0, 240));
       },
       {}, 0, "No users in the first user file besides its first record",
       [](BadInputTest& t) {
         for (const char* name : {"vl_kuls.bbs", "vl_kdls.bbs", "vl_calls.bbs", "vl_wrati.bbs",
                                  "vl_brati.bbs", "vl_sys.bbs"})
           EXPECT_NE(test::read_file(t.file(name)).find(" No users to list yet."),
                     std::string::npos)
               << name;
         EXPECT_EQ(t.stored().basecalls, -1);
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
      // Ann whole, half of Bob.
      {"today's list cut short",
       [](BadInputTest& t) {
         test::write_file(t.file(kTodayFile), test::read_file(t.file(kTodayFile)).substr(0, 360));
       },
       {}, 0,
       "[velmor.dat] does not hold what the store last wrote (emptied by a power cut, damaged or "
       "removed): written again from the store.",
       all_whole},
      {"today's list garbage at the end",
       [](BadInputTest& t) {
         test::write_file(t.file(kTodayFile), test::read_file(t.file(kTodayFile)) + garbage(100, 5));
       },
       {}, 0, "[velmor.dat] does not hold what the store last wrote", all_whole},
      {"yesterday's list removed", [](BadInputTest& t) { remove_file(t.file(kYesterdayFile)); }, {}, 0,
       "[velmor2.dat] does not hold what the store last wrote", all_whole},
      // A new system: no store, no lists, nobody called yesterday.
      {"yesterday's list missing on a new system",
       [](BadInputTest& t) {
         test::remove_all_but(t.path(), {"velmor.ctl", "USER.BBS", "LASTUS01.BBS"});
       },
       {}, 0, "No callers file [velmor2.dat] yet.",
       [](BadInputTest& t) {
         EXPECT_EQ(t.list(kTodayFile), (Names{"Cy"}));
         EXPECT_FALSE(test::exists(t.file(kYesterdayFile)));
         EXPECT_EQ(t.usage_minutes(1, 11), 15);
       }},
      // The list is written again with its own mode: the report cannot be
      // made, and the one on file stays.
      {"yesterday's list unreadable",
       [](BadInputTest& t) { chmod(t.file(kYesterdayFile).c_str(), 0); }, {}, 3,
       "Error opening callers file [velmor2.dat]: Permission denied",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said("Cannot read [velmor2.dat]: Permission denied; written again from "
                                "the store."));
         all_whole(t);
         EXPECT_EQ(test::read_file(t.file("vl_yeday.bbs")), t.files_before["vl_yeday.bbs"]);
       },
       true},
      {"last callers list cut short",
       [](BadInputTest& t) {
         test::write_file(t.file(kLastCallersFile), test::read_file(t.file(kLastCallersFile)).substr(0, 300));
       },
       {}, 0, "[lastcall.dat] does not hold what the store last wrote",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(t.list(kLastCallersFile), (Names{"Ann", "Bob", "Cy"}));
       }},
      {"usage file cut short",
       [](BadInputTest& t) { test::write_file(t.file("USAGE01.DAT"), std::string(100, '\0')); }, {}, 0,
       "[USAGE01.DAT] does not hold what the store last wrote",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(test::read_file(t.file("USAGE01.DAT")).size(), kUsageFileSize);
       }},
      {"usage file too long",
       [](BadInputTest& t) {
         test::write_file(t.file("USAGE01.DAT"), test::read_file(t.file("USAGE01.DAT")) + garbage(500, 6));
       },
       {}, 0, "[USAGE01.DAT] does not hold what the store last wrote",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(test::read_file(t.file("USAGE01.DAT")).size(), kUsageFileSize);
       }},
      // Node 2's file was made by the graphs, not yet written by the store:
      // written again without a word.
      {"usage file garbage",
       [](BadInputTest& t) { test::write_file(t.file("USAGE02.DAT"), garbage(kUsageFileSize, 7)); }, {}, 0,
       "- Node Usage           ... Ok.",
       [](BadInputTest& t) {
         all_whole(t);
         for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(t.usage_minutes(2, hour), 0) << hour;
       }},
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
      // Not even the store can be written: nothing is, not even a report
      // that differs from the one on file, and the next run takes the
      // caller in.
      {"disk full",
       [](BadInputTest& t) { test::write_file(t.file("vl_today.bbs"), "an older report\r\n"); },
       {}, 1, "; nothing is written, and the calls wait for the next run.",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said("! Error in the store [velmor.db]: ")) << t.said;
         nothing_written(t);
         next_run_takes_the_call_in(t);
       },
       false, true},
      // The call is in the store; today's list cannot be written (neither
      // its spare nor a temporary file can be opened) and keeps what it
      // held until the next run.
      {"a list cannot be written", [](BadInputTest&) {}, {}, 3,
       "! Error writing [velmor.dat] from the store: Input/output error",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said("; the next run writes it again.")) << t.said;
         EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob"}));
         EXPECT_EQ(t.list(kLastCallersFile), (Names{"Ann", "Bob", "Cy"}));
         usage_whole(t);
         EXPECT_EQ(t.stored().totalonfor, t.settings_before.totalonfor + 15);
         next_run_takes_the_call_in(t);
         EXPECT_EQ(t.stored().totalonfor, t.settings_before.totalonfor + 15);
       },
       false, false,
       {"LD_PRELOAD=" + test::faketime_library() + ":" + VELMOR_FAULT_LIBRARY,
        std::string("VELMOR_FAULT_EIO_OPEN=") + kSpareFolder + "/velmor.dat,velmor.dat.tmp"}},
      {"store not a database",
       [](BadInputTest& t) {
         fold_store_log(t.file(kStoreName));
         std::string store = test::read_file(t.file(kStoreName));
         test::write_file(t.file(kStoreName), garbage(100, 8) + store.substr(100));
       },
       {}, 1, "! The store [velmor.db] is damaged (file is not a database) while ",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said("; nothing is written. Move it aside, and the next run takes the "
                                "files over, or recover it (docs/store.md).")) << t.said;
         nothing_written(t);
         // Moved aside as the message says: the files are taken over, and
         // the call is taken in.
         ASSERT_EQ(std::rename(t.file(kStoreName).c_str(), t.file("velmor.db.damaged").c_str()), 0);
         next_run_takes_the_call_in(t);
       }},
      // Damage where the day's calls never look is found by the nightly
      // run's check.
      {"store damaged, nightly run",
       [](BadInputTest& t) {
         fold_store_log(t.file(kStoreName));
         std::string store = test::read_file(t.file(kStoreName));
         test::write_file(t.file(kStoreName),
                          store.substr(0, 4096) + garbage(4096, 9) + store.substr(8192));
       },
       {"RATYUONI", "maint", "USER.BBS", "./"}, 1, "! The store [velmor.db] is damaged (",
       [](BadInputTest& t) {
         EXPECT_TRUE(t.has_said(") while checking it; nothing is written. Move it aside, and the "
                                "next run takes the files over, or recover it (docs/store.md)."))
             << t.said;
         nothing_written(t);
       }},
      // Neither the keep nor the take-in changes it.
      {"store of a newer program",
       [](BadInputTest& t) { ASSERT_EQ(store_version(t.file(kStoreName), 2), 2); }, {}, 1,
       "! Error in the store [velmor.db]: the store is of a newer Velmor (version 2, this program "
       "knows 1): use that program, or move the store aside",
       [](BadInputTest& t) {
         nothing_written(t);
         EXPECT_EQ(store_version(t.file(kStoreName)), 2);
       }},
      // The first run after an upgrade finds the files of the version
      // before the store damaged: what is whole is taken over.
      {"earlier version's inbox cut short",
       [](BadInputTest& t) {
         remove_file(t.file(kStoreName));
         std::string cut_short = earlier_inbox_entry("Eve", 50, 2).substr(0, 100);
         test::write_file(t.file(earlier_inbox_name(1)), earlier_inbox_entry("Dee", 45, 1) + cut_short);
       },
       {}, 0,
       "Kept calls [INBOX01.DAT]: 1 entries damaged or cut short, passed over; the others are "
       "taken in.",
       [](BadInputTest& t) {
         EXPECT_EQ(t.list(kTodayFile), (Names{"Ann", "Bob", "Dee", "Cy"}));
         EXPECT_EQ(t.usage_minutes(1, 10), 30 + 5);
         EXPECT_FALSE(test::exists(t.file(earlier_inbox_name(1))));
       }},
      {"earlier version's velmor.ids damaged",
       [](BadInputTest& t) {
         remove_file(t.file(kStoreName));
         test::write_file(t.file(kEarlierIdsFile), garbage(60, 10));
       },
       {}, 0, "Damaged [velmor.ids]: looking for calls in the callers lists.",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_FALSE(test::exists(t.file(kEarlierIdsFile)));
       }},
      // As after an upgrade from the version before the store.
      {"store missing, the earlier files there",
       [](BadInputTest& t) { remove_file(t.file(kStoreName)); }, {}, 0,
       "Taking the earlier files into the store [velmor.db]: 3 calls of the lists, the usage of 2 "
       "nodes, 0 calls waiting.",
       [](BadInputTest& t) {
         all_whole(t);
         EXPECT_EQ(t.list(kLastCallersFile), (Names{"Ann", "Bob", "Cy"}));
         EXPECT_EQ(t.stored().totalonfor, t.settings_before.totalonfor + 15);
       }},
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
    t.take_snapshot();
    std::string before_reports = test::read_file(t.file("vl_today.bbs"));
    std::vector<std::string> args = row.args;
    if (args.empty()) args = {"RATYUONI", "LASTUS01.BBS", "USER.BBS", "./", "/n1"};
    args.push_back("/f" + t.log_path());
    args.push_back("/l9");
    options.env = row.env;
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
    t.said = log + r.out + r.err;
    EXPECT_TRUE(t.has_said(row.message)) << row.message << "\n" << t.said;
    t.close_to_all();
    row.check(t);
  }
}

}  // namespace
}  // namespace velmor
