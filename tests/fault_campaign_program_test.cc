// A random fault campaign over the built program: calls on three nodes over
// four days, some runs started at once (the nightly run among them at each
// new day), and about one run in five failed at a write, rename or flush,
// killed, or cut off by a power cut, each at a random step
// (tests/fault_inject.cc). The same calls go through a second folder
// without faults; after each day's clean end the two hold the same lists,
// usage files, totals and store rows, but for the calls that a fault hit
// before its run kept them and that the node's next caller then wrote over.
// With the caller log nothing at all is lost. A fixed seed makes every
// campaign the same plan; only the moments of the kills vary.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/caller_list.h"
#include "store/store.h"
#include "tests/caller_fixture.h"
#include "tests/folder_state_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;
using test::FolderState;

constexpr int kNodes = 3;
constexpr int kFirstDay = 16;
constexpr int kDays = 4;
constexpr int kEventsPerDay = 20;

enum class FaultKind { kNone, kFail, kKill, kCut };
constexpr const char* kFaultNames[] = {"no fault", "I/O error", "kill", "power cut"};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  double where = 0;    // the share of the run's steps, or of its length, before it
  bool early = false;  // a step among those up to the keep's flush
};

struct Call {
  std::string name;
  int node, day, hour, minute, onfor, calls;
  bool overwritten = false;  // the node's next caller writes over its last-user file
};

// A call's run (`call`, an index of the plan's calls), a node's run again on
// its last-user file as it is (call -1), or the nightly run (node 0).
struct Run {
  int node = 0;
  int call = -1;
  Fault fault;
};

struct Batch {
  int day = 0;
  std::string when;
  bool together = false;  // its runs started at once
  bool settle = false;    // the day's clean end, after which the folders are compared
  std::vector<Run> runs;
};

struct Plan {
  std::vector<Call> calls;
  std::vector<Batch> batches;  // in the order they are played
};

std::string moment(int day, int hour, int minute) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-12-%02d %02d:%02d:00", day, hour, minute);
  return buf;
}

class Planner {
 public:
  Plan make() {
    for (int day = kFirstDay; day < kFirstDay + kDays; ++day) {
      // The day's first runs at once, the nightly run among them.
      Batch first{day, moment(day, 0, 30), true, false, {}};
      bool kill_drawn = false;
      first.runs.push_back({0, -1, draw_fault(true, kill_drawn)});
      for (int node = 1; node <= kNodes; ++node)
        first.runs.push_back({node, add_call(node, day, 0, 15), draw_fault(true, kill_drawn)});
      plan_.batches.push_back(first);
      for (int hour = 1; hour <= kEventsPerDay; ++hour) plan_.batches.push_back(event(day, hour));
      Batch settle{day, moment(day, 23, 50), false, true, {}};
      for (int node = 1; node <= kNodes; ++node) settle.runs.push_back({node, -1, {}});
      plan_.batches.push_back(settle);
    }
    mark_overwritten();
    return plan_;
  }

 private:
  // One caller, or two or three on different nodes whose runs start at once.
  Batch event(int day, int hour) {
    // Drawn with plain numbers, not the library's distributions: the plan
    // is the same with every standard library.
    std::vector<int> nodes{1, 2, 3};
    for (size_t i = nodes.size() - 1; i > 0; --i) std::swap(nodes[i], nodes[rng_() % (i + 1)]);
    size_t count = rng_() % 3 == 0 ? 2 + rng_() % 2 : 1;
    Batch b{day, moment(day, hour, 58), count > 1, false, {}};
    bool kill_drawn = false;
    for (size_t i = 0; i < count; ++i)
      b.runs.push_back(
          {nodes[i], add_call(nodes[i], day, hour, 45), draw_fault(b.together, kill_drawn)});
    return b;
  }
  // Log-on times differ from call to call, so that a list's order is the
  // calls' own and not that of the runs that took them in.
  int add_call(int node, int day, int hour, int max_onfor) {
    int index = static_cast<int>(plan_.calls.size());
    char name[32];
    std::snprintf(name, sizeof name, "Caller %d-%02d-%d", day, hour, node);
    int calls = rng_() % 6 == 0 ? 1 : 2 + static_cast<int>(rng_() % 40);
    plan_.calls.push_back({name, node, day, hour, node * 3,
                           1 + static_cast<int>(rng_() % static_cast<unsigned>(max_onfor)), calls});
    return index;
  }
  // A power cut ends every run going, which the library cannot do to
  // another process: only a run alone has one, and half of those runs'
  // faults are cuts (only a cut shows what a run left unflushed). A batch
  // has one kill at most.
  Fault draw_fault(bool together, bool& kill_drawn) {
    Fault f;
    if (rng_() % 4 != 0) return f;
    const FaultKind kinds[] = {FaultKind::kFail, FaultKind::kKill, FaultKind::kCut,
                               FaultKind::kCut};
    f.kind = kinds[rng_() % (together ? 2 : 4)];
    if (f.kind == FaultKind::kKill && kill_drawn) f.kind = FaultKind::kFail;
    kill_drawn = kill_drawn || f.kind == FaultKind::kKill;
    f.where = static_cast<double>(rng_() % 1000) / 1000;
    f.early = rng_() % 2 == 0;
    return f;
  }
  void mark_overwritten() {
    std::vector<int> last(kNodes + 1, -1);
    for (const Batch& b : plan_.batches) {
      for (const Run& r : b.runs) {
        if (r.node == 0) continue;
        if (r.call >= 0 && last[r.node] >= 0) plan_.calls[last[r.node]].overwritten = true;
        last[r.node] = r.call;
      }
    }
  }

  std::mt19937 rng_{20261216};
  Plan plan_;
};

std::string last_user_file(int node) { return "LASTUS0" + std::to_string(node) + ".BBS"; }

std::vector<std::string> args_of(const Run& r) {
  if (r.node == 0) return {"TAYUNI", "maint", "USER.BBS", "./", "/flog.txt", "/l9", "/x", "/t100"};
  return {"TAYU", last_user_file(r.node), "USER.BBS", "./", "/n" + std::to_string(r.node),
          "/b9600", "/flog.txt", "/l9", "/x", "/t100"};
}

// Starts the program in `dir` under faketime from `when`, `speed` times as
// fast (runs waiting for the run lock pause two seconds), with `env` added;
// output goes nowhere. The process id, or -1.
int start_run(const std::string& dir, const std::string& when, int speed,
              const std::vector<std::string>& args, std::vector<std::string> env) {
  env.push_back("LC_ALL=C");
  return test::start_program_at(when, dir, args, speed, env);
}

bool held_by_store(const std::string& dir, const std::string& name) {
  return test::store_number(dir,
                            "SELECT (SELECT count(*) FROM kept WHERE name = ?1) + "
                            "(SELECT count(*) FROM calls WHERE name = ?1)",
                            name) > 0;
}

// A run's steps as the library listed them ("<n> <step> <path>"): how
// many, the first flush of the store's log (the keep's, in a store that was
// there), and the first on a file that is not the store's.
struct Steps {
  long count = 0, keep_flush = 0, first_other = 0;
  std::string other;
};

Steps read_steps(const std::string& list) {
  Steps st;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    ++st.count;
    size_t step_at = line.find(' ') + 1, path_at = line.find(' ', step_at) + 1;
    const std::string step = line.substr(step_at, path_at - step_at - 1);
    const std::string path = line.substr(path_at);
    const std::string name = path.substr(path.rfind('/') + 1);
    // SQLite flushes the folder once it has made the log in it.
    const bool store = name.rfind(kStoreFile, 0) == 0 || std::filesystem::is_directory(path);
    if (!st.keep_flush && step == "flush" && name == std::string(kStoreFile) + "-wal")
      st.keep_flush = st.count;
    if (!st.first_other && !store) {
      st.first_other = st.count;
      st.other = path;
    }
  }
  std::remove(list.c_str());
  return st;
}

// A BBS's folder: three lines, every caller in every list, and with
// `caller_log` the BBS's caller log read too.
class Bbs {
 public:
  explicit Bbs(bool caller_log) : caller_log_(caller_log) {
    test::write_file(file("velmor.ctl"),
                     std::string("lines 3\r\nlastcallers 200\r\n") +
                         (caller_log ? "callerlog callers\r\n" : "") +
                         "callprivilnolista /x\r\ncallprivilnolistb /x\r\n"
                         "callprivilmaskeda /x\r\ncallprivilmaskedb /x\r\n"
                         "callprivilhidden /x\r\ncallprivilnewb /x\r\n");
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }
  bool caller_log() const { return caller_log_; }

  // The caller logs off: the BBS writes the node's last-user file over and
  // adds the call to its caller log.
  void log_off(const Call& c) const {
    test::UserSpec u = test::call_on(c.name.c_str(), 2026, 12, c.day, c.hour, c.minute, c.onfor,
                                     c.calls);
    u.line = c.node;
    MaxUser m = test::make_user(u);
    test::write_file(file(last_user_file(c.node)), test::encode_user(m));
    if (!caller_log_) return;
    int end = c.hour * 60 + c.minute + c.onfor;
    std::string log = file("callers.bbs");
    test::write_file(log, (test::exists(log) ? test::read_file(log) : "") +
                              test::log_call(c.name, c.node, m.date, m.time, m.date,
                                             test::dos_time(end / 60, end % 60), c.calls));
  }

 private:
  test::ScopedTempDir dir_;
  bool caller_log_;
};

struct Started {  // a run started, and what it left
  Run run;
  int pid = -1;
  long at = 0;  // the step faulted
  std::string steps;
  Clock::time_point start;
  int exit_code = -1;
};

// Plays the plan's batches in a folder: with faults, each run's fault at
// the steps the library counts, runs at once as the plan says; without,
// every run alone and clean, as the oracle.
class Player {
 public:
  Player(const Plan& plan, const Bbs& bbs, bool faults) : plan_(plan), bbs_(bbs), faults_(faults) {}

  // The day's batches, but the runs of the calls `omitted`; the state after
  // the day's clean end.
  FolderState play_day(int day, const std::set<int>& omitted) {
    for (const Batch& b : plan_.batches) {
      if (b.day != day) continue;
      play(b, omitted);
      if (b.settle) return test::folder_state(bbs_.path(), kNodes, bbs_.caller_log());
    }
    return {};
  }
  const auto& tally() const { return tally_; }
  // Whether the store held a call after a fault of its run came about.
  const std::map<int, bool>& kept_after_fault() const { return kept_after_fault_; }

 private:
  void play(const Batch& b, const std::set<int>& omitted) {
    std::vector<Started> runs;
    for (const Run& r : b.runs)
      if (r.call < 0 || !omitted.count(r.call)) {
        runs.emplace_back();
        runs.back().run = r;
      }
    for (const Started& s : runs)
      if (s.run.call >= 0) bbs_.log_off(plan_.calls[s.run.call]);
    const bool had_store = test::exists(bbs_.file(kStoreFile));
    const bool together = faults_ && b.together && runs.size() > 1;
    for (size_t i = 0; i < runs.size(); ++i) {
      start(runs[i], b.when, together, i);
      if (!together) finish(runs, i, i + 1);
    }
    if (together) finish(runs, 0, runs.size());
    for (Started& s : runs) check(s, had_store, together);
    if (faults_) expect_nothing_twice();
  }

  void start(Started& s, const std::string& when, bool together, size_t i) {
    std::vector<std::string> env;
    if (faults_) {
      s.steps = steps_dir_.file("steps-" + std::to_string(i));
      env = {"LD_PRELOAD=" + test::faketime_library() + ":" + VELMOR_FAULT_LIBRARY,
             "VELMOR_FAULT_LIST=" + s.steps, "VELMOR_FAULT_SKIP=log.txt"};
      const FaultKind kind = s.run.fault.kind;
      if (kind == FaultKind::kFail || kind == FaultKind::kCut) {
        const long steps = s.run.fault.early ? keep_steps_ : step_count_;
        s.at = 1 + static_cast<long>(s.run.fault.where * static_cast<double>(steps));
        env.push_back("VELMOR_FAULT_AT=" + std::to_string(s.at));
        env.push_back(kind == FaultKind::kCut ? "VELMOR_FAULT_MODE=cut" : "VELMOR_FAULT_MODE=fail");
      }
    } else {
      env = {"LD_PRELOAD=" + test::faketime_library()};
    }
    s.start = Clock::now();
    s.pid = start_run(bbs_.path(), when, together ? 10 : 1, args_of(s.run), env);
    ASSERT_GT(s.pid, 0);
  }

  // Kills the run drawn to be killed, at its moment, and waits for them all.
  void finish(std::vector<Started>& runs, size_t from, size_t to) {
    // Among runs at once, a kill lands in one's work or in another's wait
    // for the run lock (a pause of 200 ms: two seconds, ten times as fast).
    const auto range = run_length_ * (to - from > 1 ? 2 : 1);
    for (size_t i = from; i < to; ++i) {
      if (!faults_ || runs[i].run.fault.kind != FaultKind::kKill) continue;
      auto delay = std::chrono::duration_cast<Clock::duration>(range * runs[i].run.fault.where);
      std::this_thread::sleep_until(runs[i].start + delay);
      kill(runs[i].pid, SIGKILL);
    }
    for (size_t i = from; i < to; ++i) runs[i].exit_code = test::wait_program(runs[i].pid);
    if (to - from == 1 && runs[from].run.fault.kind == FaultKind::kNone && runs[from].run.call >= 0)
      run_length_ = (run_length_ * 3 + (Clock::now() - runs[from].start)) / 4;
  }

  // The run's own account: a fault said or nothing lost by it. `keep_known`:
  // the run's first flush of the store's log is its keep.
  void check(const Started& s, bool keep_known, bool together) {
    ++tally_.runs;
    tally_.together += together;
    const Steps steps = faults_ ? read_steps(s.steps) : Steps{};
    const FaultKind kind = faults_ ? s.run.fault.kind : FaultKind::kNone;
    tally_.drawn += kind != FaultKind::kNone;
    const bool landed = kind == FaultKind::kKill ? s.exit_code == -1
                                                 : kind != FaultKind::kNone && steps.count >= s.at;
    SCOPED_TRACE(name_of(s.run) + ": " + kFaultNames[static_cast<int>(kind)] + " at step " +
                 std::to_string(s.at) + " of " + std::to_string(steps.count));
    if (!landed) {
      EXPECT_EQ(s.exit_code, 0);
      if (s.run.call < 0 || !faults_) return;
      // The call is on the disk before the run writes anything else.
      EXPECT_TRUE(steps.first_other == 0 ||
                  (steps.keep_flush > 0 && steps.keep_flush < steps.first_other))
          << "the run wrote " << steps.other << " before its keep was flushed";
      if (!together) {
        step_count_ = steps.count;
        keep_steps_ = std::max(steps.keep_flush, 1L);
      }
      return;
    }
    ++tally_.faults[static_cast<size_t>(kind)];
    if (kind == FaultKind::kFail) {
      EXPECT_TRUE(s.exit_code == 0 || s.exit_code == 1 || s.exit_code == 3) << s.exit_code;
    } else if (kind == FaultKind::kCut) {
      EXPECT_EQ(s.exit_code, -1) << "the power cut did not end the run";
    }
    if (s.run.call >= 0) expect_kept(s, steps, keep_known);
  }

  // A faulted call run lost its call only if the fault came before its keep
  // was on the disk: before the keep's flush, and before the run went on to
  // write anything else.
  void expect_kept(const Started& s, const Steps& steps, bool keep_known) {
    const bool kept = held_by_store(bbs_.path(), name_of(s.run));
    kept_after_fault_[s.run.call] = kept;
    if (kept) return;
    const FaultKind kind = s.run.fault.kind;
    EXPECT_FALSE(kind == FaultKind::kFail && s.exit_code == 0)
        << "a run that said all was well lost its call";
    if (kind == FaultKind::kKill) return;
    EXPECT_FALSE(keep_known && steps.keep_flush > 0 && s.at > steps.keep_flush)
        << "the call was lost after its keep was flushed at step " << steps.keep_flush;
    EXPECT_FALSE(steps.first_other > 0 && s.at > steps.first_other)
        << "the call was lost after its run wrote " << steps.other;
  }

  std::string name_of(const Run& r) const {
    return r.call < 0 ? "maint" : plan_.calls[r.call].name;
  }

  // No call twice in the store or in today's list, whatever the runs did.
  void expect_nothing_twice() const {
    EXPECT_EQ(test::store_number(bbs_.path(),
                                 "SELECT count(*) FROM (SELECT name FROM calls GROUP BY name "
                                 "HAVING count(*) > 1)"),
              0);
    std::string today = test::comparable_list(bbs_.file(kTodayFile), true, true);
    std::vector<std::string> names;
    std::string name;
    for (std::istringstream in(today); std::getline(in, name);) names.push_back(name);
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << today;
  }

  const Plan& plan_;
  const Bbs& bbs_;
  const bool faults_;
  test::ScopedTempDir steps_dir_;
  // A call run's steps and its keep's flush among them, as the last clean
  // one counted them.
  long step_count_ = 40, keep_steps_ = 10;
  Clock::duration run_length_ = std::chrono::milliseconds(20);
  struct Tally {
    int runs = 0, together = 0, drawn = 0;
    std::array<int, 4> faults{};  // by kind, those that came about
  } tally_;
  std::map<int, bool> kept_after_fault_;
};

// The campaign, then the same calls without faults but those it lost; the
// two folders compared at each day's end.
void campaign(bool caller_log) {
  if (test::faketime_library().empty()) GTEST_SKIP() << "faketime's library is not installed";
  const Plan plan = Planner().make();
  // A slow machine (a sanitizer build) plays fewer days; the comparisons
  // stay exact.
  const auto deadline = Clock::now() + std::chrono::seconds(35);
  Bbs faulted(caller_log);
  Player player(plan, faulted, true);
  std::vector<FolderState> got;
  for (int day = kFirstDay; day < kFirstDay + kDays; ++day) {
    if (day > kFirstDay + 1 && Clock::now() > deadline) break;
    got.push_back(player.play_day(day, {}));
  }
  const int last_day = kFirstDay + static_cast<int>(got.size()) - 1;

  // A call is lost only when its own run's fault came before its keep, and
  // the node's next caller wrote over it before a run could keep it.
  std::set<int> lost;
  const std::string taken_in = "SELECT count(*) FROM calls WHERE name = ?1";
  for (size_t i = 0; i < plan.calls.size(); ++i) {
    const Call& c = plan.calls[i];
    if (c.day > last_day || test::store_number(faulted.path(), taken_in, c.name) != 0) continue;
    lost.insert(static_cast<int>(i));
    auto fault = player.kept_after_fault().find(static_cast<int>(i));
    bool allowed = !caller_log && fault != player.kept_after_fault().end() && !fault->second &&
                   c.overwritten;
    EXPECT_TRUE(allowed) << c.name << " lost";
  }

  Bbs clean(caller_log);
  Player reference(plan, clean, false);
  for (int day = kFirstDay; day <= last_day; ++day) {
    FolderState want = reference.play_day(day, lost);
    const FolderState& have = got[static_cast<size_t>(day - kFirstDay)];
    EXPECT_TRUE(have == want) << "on day " << day << ":" << test::state_differences(have, want);
  }
  const auto& t = player.tally();
  auto faults = [&](FaultKind k) { return t.faults[static_cast<size_t>(k)]; };
  std::printf("[ campaign ] %s: %zu days, %d runs (%d started together); faults: %d I/O "
              "errors, %d kills, %d power cuts (of %d drawn: the rest fell after their run's "
              "end); %zu calls lost as allowed\n",
              caller_log ? "with the caller log" : "last-user files only", got.size(), t.runs,
              t.together, faults(FaultKind::kFail), faults(FaultKind::kKill),
              faults(FaultKind::kCut), t.drawn, lost.size());
}

TEST(FaultCampaignProgramTest, LastUserFilesLoseOnlyCallsFaultedBeforeTheirKeep) {
  campaign(false);
}

TEST(FaultCampaignProgramTest, WithTheCallerLogNothingIsLost) { campaign(true); }

}  // namespace
}  // namespace velmor
