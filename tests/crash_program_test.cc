// Runs killed at random moments, and many runs at once: the built program
// over simulated days, with the files checked after every kill and after
// every round. A fixed seed makes every trial the same from one test run to
// the next.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNodes = 3;

struct Call {
  std::string name;
  int node;
  int onfor;
};

std::string when(int day, const char* time) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-12-%02d %s", day, time);
  return buf;
}

std::string last_user_file(int node) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "LASTUS%02d.BBS", node);
  return buf;
}

class CrashProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A settings file as a rebuild makes it, newer than the program so that
    // it is loaded: every node listed in the last callers, three lines.
    Settings s;
    settings_reset_main(s, {day_number(2026, 12, 16), 60});
    s.lines = kNodes;
    s.lastcallers = 40;
    s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = {100, 0};
    s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = {-100, 0};
    auto image = encode_settings_file(s);
    test::write_file(file("velmor.cfg"), std::string(image.begin(), image.end()));
    auto exe_time = file_mtime(test::program_path());
    ASSERT_TRUE(exe_time);
    test::set_mtime(file("velmor.cfg"), std::max<int64_t>(*exe_time + 1, std::time(nullptr)));
  }

  std::string file(const std::string& name) { return dir_.file(name.c_str()); }

  // The node's caller logs off. The last-user file is given a time well in
  // the past, older than anything a run writes: whether the caller is new
  // must be decided by the call itself.
  void log_off(const Call& call, int day, int index) {
    test::UserSpec shape;
    shape.name = call.name;
    shape.day = day;
    shape.hour = 1 + index / 12;
    shape.minute = (index % 12) * 5;
    shape.onfor = call.onfor;
    std::string path = file(last_user_file(call.node));
    test::write_file(path, test::encode_user(test::make_user(shape)));
    test::set_mtime(path, std::time(nullptr) - 100000);
  }

  // Every file a killed run may have been writing can still be read whole.
  void expect_files_whole(int trial) {
    std::string cfg = test::read_file(file("velmor.cfg"));
    ASSERT_EQ(cfg.size(), kSettingsFileSize) << trial;
    auto bytes = reinterpret_cast<const uint8_t*>(cfg.data());
    EXPECT_EQ(decode_u16(bytes), kColourBlockSize) << trial;
    EXPECT_EQ(decode_u16(bytes + 2 + kColourBlockSize), kMainBlockSize) << trial;
    for (int node = 1; node <= kNodes; ++node) {
      std::string name = file(usage_file_name(node));
      if (test::exists(name)) {
        EXPECT_EQ(test::read_file(name).size(), kUsageFileSize) << trial;
      }
    }
    for (const char* list : {kTodayFile, kYesterdayFile, kLastCallersFile}) {
      if (test::exists(file(list))) {
        EXPECT_EQ(test::read_file(file(list)).size() % kCallerRecordSize, 0u) << list << trial;
      }
    }
  }

  std::vector<std::string> list(const char* name) {
    if (!test::exists(file(name))) return {};
    auto names = test::names_of(test::decode_list(test::read_file(file(name))));
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> names(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Minutes in a day slot of a node's usage file.
  int usage_total(int node, size_t slot) {
    std::string bytes = test::read_file(file(usage_file_name(node)));
    if (bytes.size() != kUsageFileSize) return -1;
    UsageImage image;
    decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
    int total = 0;
    for (int32_t m : image[slot].minutes) total += m;
    return total;
  }

  test::ScopedTempDir dir_;
};

// A few hundred runs, each a call on one of three nodes (with every report
// and the sort) or a nightly maintenance, killed after a random time within
// a run's length, or, in every fourth trial, run to its end with the size
// of every file it writes capped at random (a full disk, a quota); after
// each the files must be whole, the same run made again must end well, and
// the lists and usage files must hold every call exactly once, with all its
// minutes.
TEST_F(CrashProgramTest, KilledRunsLoseNothingRecordedAndCountNothingTwice) {
  constexpr int kTrials = 200;
  constexpr int kCallsPerDay = 24;
  const auto deadline = Clock::now() + std::chrono::seconds(100);
  std::mt19937 rng(20261216);

  // The length of a whole run with every report, from its start to its
  // end; the kill delays are drawn from twice that (a caller's run is
  // longer), so that kills land all through a run and some runs end first.
  auto started = Clock::now();
  int probe = test::start_program_at(when(16, "00:00:40"), dir_.path(),
                                     {"TYAUONIS", "maint", "USER.BBS", "./", "/x"});
  ASSERT_GT(probe, 0) << "faketime's library not found";
  ASSERT_EQ(test::wait_program(probe), 0);
  auto run_length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  auto delay_range = static_cast<uint32_t>(run_length.count() * 2 + 1);

  int day = 16;
  std::vector<Call> today, yesterday;
  std::map<int, int> expected_today, seen_today, yesterday_final;
  bool rolled = false;
  int trials = 0, killed = 0, failed_writes = 0;
  for (int trial = 0; trial < kTrials && Clock::now() < deadline; ++trial, ++trials) {
    std::vector<std::string> args;
    std::string moment;
    bool new_day = trial > 0 && trial % kCallsPerDay == 0;
    if (new_day) {
      ++day;
      yesterday = today;
      today.clear();
      yesterday_final = seen_today;
      expected_today.clear();
      seen_today.clear();
      rolled = true;
    }
    if (new_day && rng() % 2 == 0) {
      moment = when(day, "00:01:00");
      args = {"TYAUON", "maint", "USER.BBS", "./", "/x"};
    } else {
      Call call{"Caller " + std::to_string(trial), static_cast<int>(rng() % kNodes) + 1,
                static_cast<int>(rng() % 4) + 1};
      log_off(call, day, static_cast<int>(today.size()));
      today.push_back(call);
      expected_today[call.node] += call.onfor;
      moment = when(day, "23:00:00");
      args = {"TYAUONIS", last_user_file(call.node), "USER.BBS", "./",
              "/n" + std::to_string(call.node), "/b9600", "/x"};
    }

    if (trial % 4 == 3) {
      // A failing write: the run ends, says so when something was not done,
      // and keeps nothing half done.
      int64_t list_size = test::exists(file(kTodayFile))
                              ? static_cast<int64_t>(test::read_file(file(kTodayFile)).size())
                              : 0;
      const int64_t limits[] = {0, list_size, list_size + 100, static_cast<int64_t>(rng() % 12000)};
      int64_t limit = limits[rng() % 4];
      // The store that cannot grow stops the run before it writes
      // anything (exit code 1); a file written from it that cannot be
      // written is said, and the run goes on (3).
      test::RunOptions limited;
      limited.file_limit = limit;
      auto r = test::run_program_at(moment, dir_.path(), args, limited);
      EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == 3)
          << trial << " limit " << limit << r.err;
      if (r.exit_code != 0) {
        EXPECT_NE(r.err.find("! "), std::string::npos) << trial;
        ++failed_writes;
      }
    } else {
      int pid = test::start_program_at(moment, dir_.path(), args);
      ASSERT_GT(pid, 0);
      auto delay = static_cast<useconds_t>(rng() % delay_range);
      usleep(delay);
      kill(pid, SIGKILL);
      if (test::wait_program(pid) < 0) ++killed;
    }
    expect_files_whole(trial);

    // The next run, the same again, ends well and leaves everything right.
    auto r = test::run_program_at(moment, dir_.path(), args);
    ASSERT_EQ(r.exit_code, 0) << trial << r.out << r.err;
    expect_files_whole(trial);
    ASSERT_EQ(list(kTodayFile), names(today)) << trial;
    if (rolled) {
      ASSERT_EQ(list(kYesterdayFile), names(yesterday)) << trial;
    }
    auto last = list(kLastCallersFile);
    EXPECT_EQ(std::adjacent_find(last.begin(), last.end()), last.end()) << trial;
    for (int node = 1; node <= kNodes; ++node) {
      if (!test::exists(file(usage_file_name(node)))) continue;
      // Every call's minutes, once: a run cut short is finished or undone.
      int now_today = usage_total(node, 1);
      EXPECT_EQ(now_today, expected_today[node]) << trial << " node " << node;
      seen_today[node] = now_today;
      if (rolled) {
        EXPECT_EQ(usage_total(node, 2), yesterday_final[node]) << trial << " node " << node;
      }
    }
  }
  EXPECT_GE(trials, 50);
  std::printf("[ crash    ] %d trials, %d runs killed, %d runs stopped by a failing write\n",
              trials, killed, failed_writes);
}

// Rounds of runs started together: a caller on each of five nodes and a
// nightly maintenance among them, on days that change. Every call ends in
// the lists and the usage files exactly once, whichever run comes first.
TEST_F(CrashProgramTest, ManyNodesAtOnceRepeatedly) {
  constexpr int kRounds = 12;
  constexpr int kRoundNodes = 5;
  std::mt19937 rng(17);
  {
    // Five lines for this test.
    Settings s;
    settings_reset_main(s, {day_number(2026, 12, 16), 60});
    s.lines = kRoundNodes;
    s.lastcallers = 100;
    s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = {100, 0};
    s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = {-100, 0};
    auto image = encode_settings_file(s);
    test::write_file(file("velmor.cfg"), std::string(image.begin(), image.end()));
    test::set_mtime(file("velmor.cfg"), std::max<int64_t>(*file_mtime(test::program_path()) + 1,
                                                          std::time(nullptr)));
  }
  int day = 16;
  std::vector<Call> today, yesterday;
  std::map<int, int> minutes_today, minutes_yesterday;
  int runs = 0;
  for (int round = 0; round < kRounds; ++round) {
    bool new_day = round > 0 && round % 3 == 0;
    if (new_day) {
      ++day;
      yesterday = today;
      today.clear();
      minutes_yesterday = minutes_today;
      minutes_today.clear();
    }
    std::string moment = when(day, new_day ? "00:02:00" : "12:00:00");
    std::vector<int> pids;
    for (int node = 1; node <= kRoundNodes; ++node) {
      Call call{"Round " + std::to_string(round) + " node " + std::to_string(node), node,
                static_cast<int>(rng() % 30) + 1};
      log_off(call, day, static_cast<int>(today.size()));
      today.push_back(call);
      minutes_today[node] += call.onfor;
    }
    for (int node = 1; node <= kRoundNodes; ++node) {
      // The clock runs ten times as fast, so the two-second pauses of
      // runs waiting for the lock pass quickly.
      pids.push_back(test::start_program_at(moment, dir_.path(),
                                            {"TAUN", last_user_file(node), "USER.BBS", "./",
                                             "/n" + std::to_string(node), "/x", "/t100"},
                                            10));
      if (node == 3)
        pids.push_back(test::start_program_at(moment, dir_.path(),
                                              {"TYU", "maint", "USER.BBS", "./", "/x", "/t100"}, 10));
    }
    for (int pid : pids) {
      ASSERT_GT(pid, 0);
      EXPECT_EQ(test::wait_program(pid), 0) << round;
      ++runs;
    }
    ASSERT_EQ(list(kTodayFile), names(today)) << round;
    if (day > 16) {
      ASSERT_EQ(list(kYesterdayFile), names(yesterday)) << round;
    }
    for (int node = 1; node <= kRoundNodes; ++node) {
      EXPECT_EQ(usage_total(node, 1), minutes_today[node]) << round << " node " << node;
      if (day > 16) {
        EXPECT_EQ(usage_total(node, 2), minutes_yesterday[node]) << round;
      }
    }
  }
  std::printf("[ soak     ] %d rounds, %d runs started together\n", kRounds, runs);
}

// Every node names the same log. While this test holds the run lock, a
// caller's run on each node starts, logs its begin line and its wait, and a
// run that may not wait gives up; then they run one after the other. Every
// run's lines are in the log, each line whole.
TEST_F(CrashProgramTest, RunsAtOnceShareOneLog) {
  const std::string log_switch = "/fvelmor.log";
  auto lock = open_file(file("velmor.cfg"), OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(lock);
  std::vector<int> pids;
  for (int node = 1; node <= kNodes; ++node) {
    log_off({"Caller on node " + std::to_string(node), node, 5}, 16, node - 1);
    pids.push_back(test::start_program_at(
        when(16, "12:00:00"), dir_.path(),
        {"TU", last_user_file(node), "USER.BBS", "./", "/n" + std::to_string(node), "/x", "/t100",
         "/l7", log_switch},
        10));
    ASSERT_GT(pids.back(), 0) << "faketime's library not found";
  }
  auto waits = [&] {
    std::string log = test::read_file(file("velmor.log"));
    int count = 0;
    for (size_t at = 0; (at = log.find("Waiting for another task.", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  const auto start = Clock::now();
  while (waits() < kNodes && Clock::now() - start < std::chrono::seconds(30)) usleep(20000);
  auto gave_up = test::run_program_at(
      when(16, "12:00:00"), dir_.path(),
      {"I", "maint", "USER.BBS", "./", "/n9", "/x", "/t0", "/l7", log_switch});
  EXPECT_EQ(gave_up.exit_code, 1);
  lock->close();
  for (int pid : pids) EXPECT_EQ(test::wait_program(pid), 0);

  std::string log = test::read_file(file("velmor.log"));
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  static const std::regex whole(
      R"([!+?*$\-#: ] \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM  [^\r\n]*)");
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < log.size(); at = end + 2) {
    end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end: " << log.substr(at);
    lines.push_back(log.substr(at, end - at));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty line follows each end line, and only those.
    bool after_end = i > 0 && lines[i - 1].find("VLM  End, ") != std::string::npos;
    if (lines[i].empty()) {
      EXPECT_TRUE(after_end) << "line " << i << "\n" << log;
    } else {
      EXPECT_FALSE(after_end) << "line " << i << "\n" << log;
      EXPECT_TRUE(std::regex_match(lines[i], whole)) << "line " << i << ": " << lines[i];
    }
  }

  auto messages = test::log_messages(log);
  auto count = [&](const std::string& text) {
    return std::count(messages.begin(), messages.end(), text);
  };
  auto first = [&](const std::string& prefix) {
    return std::find_if(messages.begin(), messages.end(),
                        [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }) -
           messages.begin();
  };
  const std::string begin = "+Begin, Velmor/2 v1.08a (task=";
  for (int node = 1; node <= kNodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    std::string task = begin + std::to_string(node) + ")";
    EXPECT_EQ(count(task), 1);
    std::string added = ":Added user Caller on node " + std::to_string(node) + ".";
    EXPECT_LT(first(task), first(added));
    EXPECT_LT(first(added), static_cast<long>(messages.size()));
  }
  EXPECT_EQ(count("-Waiting for another task."), kNodes);
  EXPECT_EQ(count("+End, Velmor/2 (0)"), kNodes);
  EXPECT_EQ(count(begin + "9)"), 1);
  EXPECT_EQ(count("!Timeout waiting for another task."), 1);
  EXPECT_EQ(count("!Error opening config file velmor.cfg"), 1);
  EXPECT_EQ(count("+End, Velmor/2 (1)"), 1);
}

}  // namespace
}  // namespace velmor
