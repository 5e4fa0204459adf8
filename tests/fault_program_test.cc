// Each write, rename and flush of a call run, in turn, fails or has the
// power cut there (tests/fault_inject.cc, preloaded into the program: the
// store's writes and flushes are among them); one clean run later, the
// store holds what a run without the fault leaves, and so does every file.
// A failed step that the run did not report leaves the files as a run
// without the fault does, too: a run never says all is well when it is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/store.h"
#include "tests/caller_fixture.h"
#include "tests/store_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

bool is_store_file(const std::string& name) { return name.rfind(kStoreFile, 0) == 0; }

// Every file of the folder by its path inside it, but the log (the runs'
// own account) and the reports' spares (the previous contents of a report,
// which a report written twice holds differently); the store as what it
// holds (its file's bytes differ with the order of its writes).
Files files_of(const std::string& dir) {
  Files out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (name == "log.txt" || name.rfind(".velmor-spare", 0) == 0 || is_store_file(name)) continue;
    out[name] = entry.is_regular_file() ? test::read_file(entry.path().string()) : "<folder>";
  }
  return out;
}

// The folder's files and what its store holds, but the store's note of
// the files it last wrote: a run whose note is lost says so in the log and
// only compares the files again next time.
Files state_of(const std::string& dir) {
  Files out = files_of(dir);
  std::istringstream dump(test::store_dump(dir + "/" + kStoreFile));
  std::string& rows = out["<store>"];
  for (std::string line; std::getline(dump, line);)
    if (line.rfind("file|", 0) != 0) rows += line + "\n";
  return out;
}

// A folder as it was: its files and their times (the control file is
// known by its time too).
struct Saved {
  Files files;
  std::map<std::string, fs::file_time_type> times;
};

// Every file, the store's own files as they are.
Saved save(const std::string& dir) {
  Saved saved{files_of(dir), {}};
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (is_store_file(name)) saved.files[name] = test::read_file(entry.path().string());
  }
  for (const auto& [name, bytes] : saved.files)
    if (bytes != "<folder>") saved.times[name] = fs::last_write_time(dir + "/" + name);
  return saved;
}

void restore(const std::string& dir, const Saved& saved) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : saved.files) {
    if (bytes == "<folder>") {
      fs::create_directories(dir + "/" + name);
    } else {
      test::write_file(dir + "/" + name, bytes);
      fs::last_write_time(dir + "/" + name, saved.times.at(name));
    }
  }
}

// Names the files that differ, for the failure message.
std::string differences(const Files& got, const Files& want) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto found = got.find(name);
    if (found == got.end()) {
      out += " missing " + name + ";";
    } else if (found->second != bytes && name == "<store>") {
      // The rows that differ, cut to their start.
      std::istringstream a(found->second), b(bytes);
      std::set<std::string> rows_a, rows_b;
      for (std::string line; std::getline(a, line);) rows_a.insert(line);
      for (std::string line; std::getline(b, line);) rows_b.insert(line);
      for (const auto& row : rows_a)
        if (!rows_b.count(row)) out += " store has " + row.substr(0, 60) + ";";
      for (const auto& row : rows_b)
        if (!rows_a.count(row)) out += " store lacks " + row.substr(0, 60) + ";";
    } else if (found->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at]) ++at;
      out += " differs " + name + " (" + std::to_string(found->second.size()) + " bytes, not " +
             std::to_string(bytes.size()) + ", from byte " + std::to_string(at) + ");";
    }
  }
  for (const auto& entry : got)
    if (!want.count(entry.first)) out += " extra " + entry.first + ";";
  return out;
}

test::UserSpec call(const char* name, int day, int hour, int minute, int onfor, int calls) {
  return test::call_on(name, 2026, 12, day, hour, minute, onfor, calls);
}

class FaultSweep {
 public:
  // With `caller_log`, the BBS keeps its caller log too: each call is in it
  // as well as in the last-user file. With `earlier_folder`, the folder is
  // one the version before the store left (tests/fixtures/earlier_folder).
  FaultSweep(bool caller_log, bool earlier_folder) : caller_log_(caller_log) {
    if (earlier_folder) {
      fs::copy(test::source_dir() + "/tests/fixtures/earlier_folder/before", dir_.path(),
               fs::copy_options::overwrite_existing | fs::copy_options::recursive);
      return;
    }
    test::write_file(dir_.file("velmor.ctl"),
                     caller_log ? "lines 2\r\ncallerlog callers\r\n" : "lines 2\r\n");
    // Two calls of the day before the one under test, on both nodes.
    log_off(call("Ann", 16, 9, 0, 30, 7), 1);
    EXPECT_EQ(run("2026-12-16 09:40:00", 1).exit_code, 0);
    log_off(call("Bob", 16, 9, 30, 20, 3), 2);
    EXPECT_EQ(run("2026-12-16 10:00:00", 2).exit_code, 0);
  }

  // The node's caller logs off.
  void log_off(const test::UserSpec& u, int node) {
    test::write_file(dir_.file(last_user(node)),
                     test::encode_user(test::make_user(u)));
    if (!caller_log_) return;
    MaxUser m = test::make_user(u);
    int end = u.hour * 60 + u.minute + u.onfor;
    log_only(test::log_call(u.name, node, m.date, m.time, m.date,
                            test::dos_time(end / 60 % 24, end % 60), u.calls));
  }
  // A call that only the caller log names.
  void log_only(const std::string& record) {
    std::string log = dir_.file("callers.bbs");
    test::write_file(log, (test::exists(log) ? test::read_file(log) : "") + record);
  }
  static std::string last_user(int node) { return "LASTUS0" + std::to_string(node) + ".BBS"; }

  // A call run with the usage graphs and today's callers, at a moment that
  // stands still (so that two runs write the same stamps).
  test::RunResult run(const std::string& when, int node, const std::vector<std::string>& env = {}) {
    test::RunOptions options;
    options.time_limit = 60;
    options.env = {"FAKETIME=" + when};
    for (const auto& e : env) options.env.push_back(e);
    return test::run_program_at(when, dir_.path(),
                                {"TU", last_user(node), "USER.BBS", "./", "/n" + std::to_string(node),
                                 "/b2400", "/flog.txt", "/l9"},
                                options);
  }

  const std::string& path() const { return dir_.path(); }

 private:
  test::BbsDir dir_;
  bool caller_log_;
};

struct Scenario {
  const char* what;
  test::UserSpec caller;
  const char* when;        // the run under test
  const char* clean_when;  // the clean run after it
  bool caller_log = false;      // and a call on node 2 that only the log names
  bool earlier_folder = false;  // the first run over an earlier version's folder
};

TEST(FaultProgramTest, EveryWriteRenameAndFlushFailedOrCutRecoversExactly) {
  const std::string library = VELMOR_FAULT_LIBRARY;
  const std::string faketime = test::faketime_library();
  if (faketime.empty()) GTEST_SKIP() << "faketime's library is not installed";
  const Scenario scenarios[] = {
      {"same-day call run", call("Cy", 16, 11, 0, 25, 12), "2026-12-16 11:30:00",
       "2026-12-16 11:31:00"},
      {"new-day call run", call("Dee", 17, 8, 50, 15, 2), "2026-12-17 09:10:00",
       "2026-12-17 09:11:00"},
      {"caller-log call run", call("Cy", 16, 11, 0, 25, 12), "2026-12-16 11:30:00",
       "2026-12-16 11:31:00", true},
      {"first run over an earlier version's folder", call("Dee", 16, 10, 30, 15, 9),
       "2026-12-16 10:50:00", "2026-12-16 10:51:00", false, true},
  };
  const std::string preload = "LD_PRELOAD=" + faketime + ":" + library;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    FaultSweep bbs(s.caller_log, s.earlier_folder);
    bbs.log_off(s.caller, 1);
    if (s.caller_log)
      bbs.log_only(test::log_call("Eve", 2, test::dos_date(2026, 12, 16), test::dos_time(10, 50),
                                  test::dos_date(2026, 12, 16), test::dos_time(11, 20), 4));
    const Saved base = save(bbs.path());

    // What a run without a fault leaves, before and after the clean run.
    ASSERT_EQ(bbs.run(s.when, 1, {preload}).exit_code, 0);
    const Files after_run = state_of(bbs.path());
    ASSERT_EQ(bbs.run(s.clean_when, 1).exit_code, 0);
    const Files want = state_of(bbs.path());

    // The steps of the run, as the library counts them.
    restore(bbs.path(), base);
    const std::string list = bbs.path() + "/../fault-steps.txt";
    fs::remove(list);
    ASSERT_EQ(bbs.run(s.when, 1, {preload, "VELMOR_FAULT_LIST=" + list, "VELMOR_FAULT_SKIP=log.txt"})
                  .exit_code,
              0);
    std::vector<std::string> steps;
    {
      std::ifstream in(list);
      for (std::string line; std::getline(in, line);) steps.push_back(line);
    }
    fs::remove(list);
    ASSERT_GT(steps.size(), 10u);
    std::printf("[ faults   ] %s: %zu steps, each failed and cut in turn\n", s.what, steps.size());

    for (const char* mode : {"fail", "cut"}) {
      for (size_t at = 1; at <= steps.size(); ++at) {
        SCOPED_TRACE(std::string(mode) + " at step " + steps[at - 1]);
        restore(bbs.path(), base);
        auto r = bbs.run(s.when, 1,
                         {preload, "VELMOR_FAULT_AT=" + std::to_string(at),
                          std::string("VELMOR_FAULT_MODE=") + mode, "VELMOR_FAULT_SKIP=log.txt"});
        if (std::string(mode) == "fail") {
          // A failure is said, or it changed nothing that matters.
          EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == 3) << r.exit_code;
          if (r.exit_code == 0) {
            Files got = state_of(bbs.path());
            EXPECT_TRUE(got == after_run) << differences(got, after_run) << r.err;
          } else {
            EXPECT_NE(r.err.find("! "), std::string::npos) << r.err;
          }
        } else {
          EXPECT_EQ(r.exit_code, -1) << "the power cut did not end the run";
        }
        auto clean = bbs.run(s.clean_when, 1);
        EXPECT_EQ(clean.exit_code, 0) << clean.err;
        Files got = state_of(bbs.path());
        EXPECT_TRUE(got == want) << differences(got, want);

      }
    }
  }
}

}  // namespace
}  // namespace velmor
