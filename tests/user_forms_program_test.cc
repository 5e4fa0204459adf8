// Letter R over the user files of every Maximus build: packed records (DOS,
// OS/2), padded records (Unix builds of Maximus 3) and the SQLite user base
// (the fork for Linux), alone and mixed in one list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/max_user.h"
#include "formats/sqlite_user_base.h"
#include "formats/user_forms.h"
#include "platform/file.h"
#include "tests/test_util.h"
#include "tool/sample_bbs.h"
#include "tool/sample_files.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::RunResult;
using test::ScopedTempDir;

const std::vector<std::string> kReports{"vl_brati.bbs", "vl_calls.bbs", "vl_kdls.bbs",
                                        "vl_kuls.bbs",  "vl_sys.bbs",   "vl_wrati.bbs"};

const char* form_name(SampleForm form) {
  switch (form) {
    case SampleForm::kPacked: return "packed";
    case SampleForm::kPadded: return "padded";
    case SampleForm::kSqlite: return "sqlite";
  }
  return "?";
}

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// The lines of the progress, each file's path put as <1>, <2>, ...
std::string progress_of(const std::string& out, const std::vector<std::string>& paths) {
  std::string lines;
  size_t at = 0;
  while ((at = out.find("Reading users [", at)) != std::string::npos) {
    size_t end = out.find('\n', at);
    lines += out.substr(at, end - at) + "\n";
    at = end;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    for (size_t p; (p = lines.find("[" + paths[i] + "]")) != std::string::npos;)
      lines.replace(p + 1, paths[i].size(), "<" + std::to_string(i + 1) + ">");
  }
  return lines;
}

// One sample BBS written in every form, each into its own folder.
class UserFormsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleOptions o;
    o.users = 150;
    o.old_users = 40;
    o.nodes = 2;
    o.days = 1;
    SampleBbs bbs = make_sample_bbs(o);
    // The same users in every form: levels that Maximus 3 has.
    for (auto* users : {&bbs.users, &bbs.old_users})
      for (MaxUser& u : *users) u.priv = priv_from_max3(max3_priv(u.priv));
    for (SampleForm form : {SampleForm::kPacked, SampleForm::kPadded, SampleForm::kSqlite}) {
      o.form = form;
      std::string copied, error;
      ASSERT_TRUE(write_sample_bbs(bbs, o, dir.file(form_name(form)),
                                   {test::source_dir() + "/examples/velmor.ctl"}, false, copied, error))
          << error;
    }
  }

  std::string users_of(SampleForm form) const {
    return dir.file(form_name(form)) + "/" + user_file_name(form);
  }
  std::string old_users_of(SampleForm form) const {
    return dir.file(form_name(form)) + "/" + old_user_file_name(form);
  }

  // Letter R in a fresh folder with the example control file.
  RunResult scan(const std::string& name, const std::string& list,
                 std::map<std::string, std::string>& reports) {
    std::string run = dir.file("run-" + name);
    fs::create_directories(run + "/out");
    fs::copy_file(test::source_dir() + "/examples/velmor.ctl", run + "/velmor.ctl");
    RunResult result = test::run_program_at("2026-12-14 23:59:30", run, {"R", "maint", list, "out/"});
    for (const std::string& report : kReports)
      if (test::exists(run + "/out/" + report)) reports[report] = read_file(run + "/out/" + report);
    return result;
  }

  test::BbsDir dir;
};

TEST_F(UserFormsProgramTest, EveryFormAndEveryMixGivesTheSameReports) {
  std::map<std::string, std::string> packed;
  RunResult first = scan("packed", users_of(SampleForm::kPacked) + ";" +
                                       old_users_of(SampleForm::kPacked), packed);
  ASSERT_EQ(packed.size(), kReports.size()) << first.out << first.err;
  // Old users reach the lists, behind their marker.
  EXPECT_NE(packed["vl_brati.bbs"].find("+"), std::string::npos);
  std::string progress = progress_of(
      first.out, {users_of(SampleForm::kPacked), old_users_of(SampleForm::kPacked)});
  ASSERT_NE(progress, "");

  using F = SampleForm;
  struct Case {
    F now, old;
  } cases[] = {{F::kPadded, F::kPadded}, {F::kSqlite, F::kSqlite}, {F::kPadded, F::kSqlite},
               {F::kSqlite, F::kPacked}, {F::kPacked, F::kPadded}};
  for (const Case& c : cases) {
    std::string name = std::string(form_name(c.now)) + "-" + form_name(c.old);
    std::map<std::string, std::string> reports;
    RunResult result = scan(name, users_of(c.now) + ";" + old_users_of(c.old), reports);
    EXPECT_EQ(result.err, "") << name;
    for (const std::string& report : kReports)
      EXPECT_TRUE(reports[report] == packed[report]) << name << ": " << report;
    // The progress counts the same records in every form.
    EXPECT_EQ(progress_of(result.out, {users_of(c.now), old_users_of(c.old)}), progress) << name;
  }
}

// The BBS writes its user base while the program reads it: a write that has
// not reached the file yet is not waited for; a lock on the whole file is
// waited for up to `timeout` tries of ten seconds. The base is never changed.
TEST_F(UserFormsProgramTest, AUserBaseIsReadWhileTheBbsWritesAndNeverChanged) {
  struct Case {
    const char* name;
    const char* journal;  // journal mode of the base
    const char* begin;    // how the BBS's write begins
    int timeout;          // setting
    bool commit;          // the BBS commits while the program runs (else rolls back after)
    bool reports;         // the program gets through
    bool committed;       // and shows the committed user
  } cases[] = {
      {"pending write", "DELETE", "BEGIN IMMEDIATE", 0, false, true, false},
      {"pending write, wal", "WAL", "BEGIN IMMEDIATE", 0, false, true, false},
      {"file locked, no wait", "DELETE", "BEGIN EXCLUSIVE", 0, false, false, false},
      {"file locked, then committed", "DELETE", "BEGIN EXCLUSIVE", 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string run = dir.file(std::string("lock-") + c.journal + std::to_string(c.timeout) +
                               (c.commit ? "c" : "") + c.begin[6]);
    fs::create_directories(run + "/out");
    test::write_file(run + "/velmor.ctl", read_file(test::source_dir() + "/examples/velmor.ctl") +
                                              "\ntimeout " + std::to_string(c.timeout) + "\n");
    fs::copy_file(users_of(SampleForm::kSqlite), run + "/user.db");
    sqlite3* bbs = nullptr;
    ASSERT_EQ(sqlite3_open((run + "/user.db").c_str(), &bbs), SQLITE_OK);
    exec(bbs, std::string("PRAGMA journal_mode = ") + c.journal);
    std::string before = read_file(run + "/user.db");

    exec(bbs, std::string(c.begin) +
                  "; UPDATE users SET name = 'Writer Waldo', times = 60000 WHERE id = 2");
    std::thread commit;
    if (c.commit) {
      commit = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        exec(bbs, "COMMIT");
      });
    }
    RunResult result = test::run_program(run, {"R", "maint", "user.db", "out/", "/fvl.log"});
    if (commit.joinable()) commit.join();
    if (!c.commit) {
      exec(bbs, "ROLLBACK");
      EXPECT_TRUE(read_file(run + "/user.db") == before);
    }
    ASSERT_EQ(sqlite3_close(bbs), SQLITE_OK);

    std::string calls = test::exists(run + "/out/vl_calls.bbs") ? read_file(run + "/out/vl_calls.bbs") : "";
    EXPECT_EQ(calls != "", c.reports) << result.out << result.err;
    EXPECT_EQ(calls.find("Writer Waldo") != std::string::npos, c.committed) << result.out << result.err;
    if (!c.reports) {
      EXPECT_EQ(result.exit_code, 3);
      EXPECT_NE(result.err.find("! Error - cannot open user file! [user.db]: "), std::string::npos)
          << result.err;
      EXPECT_NE(read_file(run + "/vl.log").find("Error opening user file [user.db].  cannot read: "
                                                "database is locked"),
                std::string::npos);
      EXPECT_EQ(result.out.find("Generating files"), std::string::npos);
    }
  }
}

// A damaged base is reported as a user file that cannot be opened, with the
// reason in the log, and no report is written.
TEST_F(UserFormsProgramTest, ADamagedUserBaseIsReportedAndNothingIsWritten) {
  std::string run = dir.file("damaged");
  fs::create_directories(run + "/out");
  test::write_file(run + "/velmor.ctl", "");
  fs::copy_file(users_of(SampleForm::kPacked), run + "/USER.BBS");
  std::string base = read_file(users_of(SampleForm::kSqlite));
  std::string header("SQLite format 3\0", 16);
  test::write_file(run + "/garbage.db", header + std::string(5000, 'x'));
  test::write_file(run + "/cut.db", base.substr(0, 1024 + 100));
  test::write_file(run + "/users.dat", header + std::string(3000, '\0'));  // told by its header
  test::write_file(run + "/empty.db", "");
  sqlite3* db = nullptr;
  sqlite3_open((run + "/other.db").c_str(), &db);
  exec(db, "CREATE TABLE messages (id INTEGER PRIMARY KEY, body TEXT)");
  sqlite3_close(db);
  // Pages of rows overwritten: the table is found, its rows are not.
  std::string torn = base;
  for (size_t at = 4096; at < torn.size(); at += 4096) torn.replace(at, 200, 200, '\xA5');
  test::write_file(run + "/torn.db", torn);

  for (const char* name : {"garbage.db", "cut.db", "users.dat", "empty.db", "other.db", "torn.db"}) {
    SCOPED_TRACE(name);
    std::string before = read_file(run + "/" + name);
    RunResult result = test::run_program(run, {"R", "maint", std::string("USER.BBS;") + name,
                                               "out/", "/fvl.log"});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_NE(result.err.find("! Error - cannot open user file! [" + std::string(name) + "]: "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Generating files"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(run + "/out"));
    std::string log = read_file(run + "/vl.log");
    size_t at = log.find("Error opening user file [" + std::string(name) + "].  ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log[log.rfind('\n', at) + 1], '!');
    EXPECT_NE(log[log.find('\r', at) - 1], ' ');  // a reason follows
    EXPECT_TRUE(read_file(run + "/" + name) == before);
  }
}

// The intake takes a padded last-user file in as the classic caller record:
// the same calls replayed from padded and from packed last-user files leave
// the same caller lists, but for the length byte that each record keeps from
// its file, and the same usage.
TEST_F(UserFormsProgramTest, PaddedLastUserFilesAreTakenInAsClassicRecords) {
  constexpr int kCalls = 12;
  std::map<std::string, std::string> kept[2];
  int form_index = 0;
  for (SampleForm form : {SampleForm::kPacked, SampleForm::kPadded}) {
    std::string bbs = dir.file(form_name(form));
    std::istringstream plan(read_file(bbs + "/calls.plan"));
    std::string line;
    int calls = 0;
    while (calls < kCalls && std::getline(plan, line)) {
      std::istringstream in(line);
      std::string date, time, kind, node, speed, call_file;
      in >> date >> time >> kind >> node >> speed >> call_file;
      if (date.empty() || date[0] == '#' || kind != "call") continue;
      std::string last = last_user_name(std::stoi(node), form);
      fs::copy_file(bbs + "/" + call_file, bbs + "/" + last, fs::copy_options::overwrite_existing);
      // The BBS has just written it: newer than today's list.
      int64_t listed = file_mtime(bbs + "/velmor.dat").value_or(0);
      test::set_mtime(bbs + "/" + last, std::max<int64_t>(std::time(nullptr), listed + 1));
      RunResult result = test::run_program_at(
          date + " " + time, bbs, {"_", last, user_file_name(form), "out/", "/n" + node, "/b" + speed, "/x"});
      ASSERT_EQ(result.exit_code, 0) << result.err;
      ++calls;
    }
    ASSERT_EQ(calls, kCalls);
    for (const auto& entry : fs::directory_iterator(bbs)) {
      std::string name = entry.path().filename().string();
      if (name == "velmor.dat" || name == "lastcall.dat" || name.rfind("USAGE", 0) == 0)
        kept[form_index][name] = read_file(entry.path().string());
    }
    ++form_index;
  }
  ASSERT_EQ(kept[0].size(), kept[1].size());
  ASSERT_TRUE(kept[0].count("velmor.dat"));
  EXPECT_EQ(kept[0]["velmor.dat"].size(), kCalls * kMaxUserSize);
  for (auto& [name, packed] : kept[0]) {
    std::string& padded = kept[1][name];
    ASSERT_EQ(padded.size(), packed.size()) << name;
    if (name.rfind("USAGE", 0) != 0) {
      for (size_t at = 0; at < padded.size(); at += kMaxUserSize) {
        EXPECT_EQ(static_cast<uint8_t>(padded[at + user_offset::lenunits]), kMax3LenUnits);
        padded[at + user_offset::lenunits] = packed[at + user_offset::lenunits];
      }
    }
    EXPECT_TRUE(padded == packed) << name;
  }
}

}  // namespace
}  // namespace velmor
