// Each write, rename and flush of a call run or of the nightly run, in
// turn, fails or has the power cut there (tests/fault_inject.cc, preloaded
// into the program: the store's writes and flushes are among them); one
// clean run later (after the next call on another node, where a row says
// so), the store holds what the runs without the fault leave, and so does
// every file.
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

struct Scenario {
  const char* what;
  test::UserSpec caller;        // who logs off before the run under test
  const char* when;             // the run under test
  const char* clean_when;       // the clean run after it
  int node = 1;                 // 0: the nightly run, after no call
  bool caller_log = false;      // and a call on node 2 that only the log names
  bool earlier_folder = false;  // the first run over an earlier version's folder
  // Before the clean run, this call on node 2 logs off and node 2's run
  // goes at other_when: the first run after the fault is another node's.
  const char* other_when = nullptr;
  test::UserSpec other = {};
};

class FaultSweep {
 public:
  // The folder before the run under test: calls on both nodes the day
  // before it, or the folder an earlier version left.
  explicit FaultSweep(const Scenario& s) : caller_log_(s.caller_log) {
    if (s.earlier_folder) {
      fs::copy(test::source_dir() + "/tests/fixtures/earlier_folder/before", dir_.path(),
               fs::copy_options::overwrite_existing | fs::copy_options::recursive);
      return;
    }
    test::write_file(dir_.file("velmor.ctl"),
                     s.caller_log ? "lines 2\r\ncallerlog callers\r\n" : "lines 2\r\n");
    test::write_file(dir_.file("USER.BBS"),
                     test::encode_user(test::make_user(call("Ann", 16, 9, 0, 30, 7))) +
                         test::encode_user(test::make_user(call("Bob", 16, 9, 30, 20, 3))));
    // Before a nightly run, the one of the day before has run: the
    // statistics begin then, not at whichever run first gets through.
    if (s.node == 0) {
      EXPECT_EQ(run("2026-12-16 00:05:00", 0).exit_code, 0);
    }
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

  // A call run of the node with the usage graphs and today's callers, or
  // with node 0 the nightly run with every report, at a moment that stands
  // still (so that two runs write the same stamps).
  test::RunResult run(const std::string& when, int node, const std::vector<std::string>& env = {}) {
    test::RunOptions options;
    options.time_limit = 60;
    options.env = {"FAKETIME=" + when};
    for (const auto& e : env) options.env.push_back(e);
    std::vector<std::string> args = {"RATYU+O+NIJ", "maint", "USER.BBS", "./", "/flog.txt", "/l9"};
    if (node != 0)
      args = {"TU", last_user(node), "USER.BBS", "./", "/n" + std::to_string(node), "/b2400",
              "/flog.txt", "/l9"};
    return test::run_program_at(when, dir_.path(), args, options);
  }

  const std::string& path() const { return dir_.path(); }

 private:
  test::BbsDir dir_;
  bool caller_log_;
};

// What follows the run under test: the other node's call and run, if any,
// then the clean run.
void finish(FaultSweep& bbs, const Scenario& s) {
  if (s.other_when) {
    bbs.log_off(s.other, 2);
    auto other = bbs.run(s.other_when, 2);
    EXPECT_EQ(other.exit_code, 0) << other.err;
  }
  auto clean = bbs.run(s.clean_when, s.node);
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
}

// The steps of the run under test, as the library counts them.
std::vector<std::string> steps_of(FaultSweep& bbs, const Scenario& s, const std::string& preload) {
  const std::string list = bbs.path() + "/../fault-steps.txt";
  fs::remove(list);
  EXPECT_EQ(bbs.run(s.when, s.node,
                    {preload, "VELMOR_FAULT_LIST=" + list, "VELMOR_FAULT_SKIP=log.txt"})
                .exit_code,
            0);
  std::vector<std::string> steps;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) steps.push_back(line);
  fs::remove(list);
  return steps;
}

// Whether the run under test said it kept its caller's call, which it
// does once the call is flushed to the store.
bool said_kept(FaultSweep& bbs, const Scenario& s) {
  std::string log = bbs.path() + "/log.txt";
  return test::exists(log) &&
         test::read_file(log).find("Kept the call of " + s.caller.name + " on node") !=
             std::string::npos;
}

// What the runs without a fault leave: after the run under test, after
// the whole sequence, and after the sequence without that run.
struct Wanted {
  Files after_run, after_all, without_run;
};

// The run under test with the fault at step `at`, then the rest of the
// sequence; the folder is `base` before it.
void check_step(FaultSweep& bbs, const Scenario& s, const Saved& base, const Wanted& want,
                const std::string& preload, const std::string& mode, size_t at) {
  restore(bbs.path(), base);
  auto r = bbs.run(s.when, s.node,
                   {preload, "VELMOR_FAULT_AT=" + std::to_string(at), "VELMOR_FAULT_MODE=" + mode,
                    "VELMOR_FAULT_SKIP=log.txt"});
  if (mode == "fail") {
    // A failure is said, or it changed nothing that matters.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == 3) << r.exit_code;
    if (r.exit_code == 0) {
      Files got = state_of(bbs.path());
      EXPECT_TRUE(got == want.after_run) << differences(got, want.after_run) << r.err;
    } else {
      EXPECT_NE(r.err.find("! "), std::string::npos) << r.err;
    }
  } else {
    EXPECT_EQ(r.exit_code, -1) << "the power cut did not end the run";
  }
  const bool kept = said_kept(bbs, s);
  finish(bbs, s);
  Files got = state_of(bbs.path());
  // A call the run under test did not keep is the node's next run's to
  // take in: after another node's call, then, as if that run never ran.
  if (s.other_when && !kept && got == want.without_run) return;
  EXPECT_TRUE(got == want.after_all) << differences(got, want.after_all);
}

TEST(FaultProgramTest, EveryWriteRenameAndFlushFailedOrCutRecoversExactly) {
  const std::string library = VELMOR_FAULT_LIBRARY;
  const std::string faketime = test::faketime_library();
  if (faketime.empty()) GTEST_SKIP() << "faketime's library is not installed";
  const Scenario scenarios[] = {
      {.what = "same-day call run", .caller = call("Cy", 16, 11, 0, 25, 12),
       .when = "2026-12-16 11:30:00", .clean_when = "2026-12-16 11:31:00"},
      {.what = "new-day call run", .caller = call("Dee", 17, 8, 50, 15, 2),
       .when = "2026-12-17 09:10:00", .clean_when = "2026-12-17 09:11:00"},
      {.what = "caller-log call run", .caller = call("Cy", 16, 11, 0, 25, 12),
       .when = "2026-12-16 11:30:00", .clean_when = "2026-12-16 11:31:00", .caller_log = true},
      {.what = "first run over an earlier version's folder",
       .caller = call("Dee", 16, 10, 30, 15, 9), .when = "2026-12-16 10:50:00",
       .clean_when = "2026-12-16 10:51:00", .earlier_folder = true},
      {.what = "nightly run of a new day", .caller = {}, .when = "2026-12-17 00:05:00",
       .clean_when = "2026-12-17 00:06:00", .node = 0},
      {.what = "call run, then the next call on another node",
       .caller = call("Cy", 16, 11, 0, 25, 12), .when = "2026-12-16 11:30:00",
       .clean_when = "2026-12-16 11:45:00", .other_when = "2026-12-16 11:40:00",
       .other = call("Eve", 16, 11, 32, 6, 4)},
  };
  const std::string preload = "LD_PRELOAD=" + faketime + ":" + library;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    FaultSweep bbs(s);
    if (s.node != 0) bbs.log_off(s.caller, s.node);
    if (s.caller_log)
      bbs.log_only(test::log_call("Eve", 2, test::dos_date(2026, 12, 16), test::dos_time(10, 50),
                                  test::dos_date(2026, 12, 16), test::dos_time(11, 20), 4));
    const Saved base = save(bbs.path());

    // What the runs without a fault leave.
    Wanted want;
    ASSERT_EQ(bbs.run(s.when, s.node, {preload}).exit_code, 0);
    want.after_run = state_of(bbs.path());
    finish(bbs, s);
    want.after_all = state_of(bbs.path());
    restore(bbs.path(), base);
    finish(bbs, s);
    want.without_run = state_of(bbs.path());

    restore(bbs.path(), base);
    const std::vector<std::string> steps = steps_of(bbs, s, preload);
    ASSERT_GT(steps.size(), 10u);
    std::printf("[ faults   ] %s: %zu steps, each failed and cut in turn\n", s.what, steps.size());
    for (const char* mode : {"fail", "cut"}) {
      for (size_t at = 1; at <= steps.size(); ++at) {
        SCOPED_TRACE(std::string(mode) + " at step " + steps[at - 1]);
        check_step(bbs, s, base, want, preload, mode, at);
      }
    }
  }
}

}  // namespace
}  // namespace velmor
