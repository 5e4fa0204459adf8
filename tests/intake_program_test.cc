// The intake, the new day and maintenance seen from outside: the built
// program run over several simulated days, and many nodes at once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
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

using test::UserSpec;
using Names = std::vector<std::string>;

UserSpec caller(const char* name, int day, int hour, int minute, int onfor) {
  UserSpec u;
  u.name = name;
  u.day = day;
  u.hour = hour;
  u.minute = minute;
  u.onfor = onfor;
  return u;
}

class IntakeProgramTest : public ::testing::Test {
 protected:
  std::string file(const char* name) { return dir_.file(name); }

  // The BBS writes the node's last-user file after today's list was last
  // written (file times are real; the program's clock is faked).
  void log_off(const UserSpec& shape, const char* path = "LASTUS01.BBS") {
    time_t now = std::time(nullptr);
    if (test::exists(file(kTodayFile))) test::set_mtime(file(kTodayFile), now - 100);
    test::write_file(file(path), test::encode_user(test::make_user(shape)));
    test::set_mtime(file(path), now - 50);
  }
  test::RunResult run_at(const char* when, const char* last = "LASTUS01.BBS",
                         const char* letters = "_") {
    auto r = test::run_program_at(when, dir_.path(),
                                  {letters, last, "USER.BBS", "./", "/n1", "/b14400", "/flog.txt", "/l8"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  Names list(const char* name) {
    return test::names_of(test::decode_list(test::read_file(file(name))));
  }
  UsageImage usage(int node = 1) {
    std::string bytes = test::read_file(file(usage_file_name(node).c_str()));
    EXPECT_EQ(bytes.size(), kUsageFileSize) << node;
    bytes.resize(kUsageFileSize);
    UsageImage image;
    decode_usage_image(reinterpret_cast<const uint8_t*>(bytes.data()), image);
    return image;
  }
  // Log messages written since the previous call.
  std::vector<std::string> new_log() {
    auto all = test::log_messages(test::read_file(file("log.txt")));
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  size_t seen_ = 0;
  test::BbsDir dir_;
};

TEST_F(IntakeProgramTest, SeveralDays) {
  // Day 1, the very first run: the settings file is made from defaults.
  log_off(caller("Ann Smith", 16, 10, 0, 30));
  auto r = run_at("2026-12-16 10:30:00");
  EXPECT_NE(r.out.find("- Reading last caller ... \n"), std::string::npos) << r.out;
  auto log = new_log();
  EXPECT_TRUE(has(log, ":New day. First run."));
  EXPECT_TRUE(has(log, "-Reading last caller. [LASTUS01.BBS] Day[1] Hr[10,0]+=30"));
  EXPECT_TRUE(has(log, ":Added user Ann Smith."));
  EXPECT_EQ(list(kTodayFile), (Names{"Ann Smith"}));

  // A second run after the same log-off, for reports only, adds nobody.
  std::string today = test::read_file(file(kTodayFile));
  run_at("2026-12-16 10:31:00");
  EXPECT_EQ(test::read_file(file(kTodayFile)), today);
  EXPECT_EQ(usage()[1].minutes[10], 30);
  log = new_log();
  EXPECT_FALSE(has(log, "-Reading last caller. [LASTUS01.BBS]"));

  log_off(caller("Bob", 16, 13, 10, 20));
  run_at("2026-12-16 14:00:00");
  EXPECT_EQ(list(kTodayFile), (Names{"Ann Smith", "Bob"}));

  // Day 2: the nightly maintenance writes the files for the new day.
  r = run_at("2026-12-17 00:05:00", "maint");
  EXPECT_NE(r.out.find("* Maintenance ... \xFE New day.\n"), std::string::npos) << r.out;
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann Smith", "Bob"}));
  EXPECT_TRUE(test::exists(file(kTodayFile)));
  EXPECT_EQ(list(kTodayFile), Names{});
  UsageImage image = usage();
  EXPECT_EQ(image[2].minutes[10], 30);
  EXPECT_EQ(image[2].minutes[13], 20);
  EXPECT_EQ(image[1].minutes[10], 0);
  log = new_log();
  EXPECT_TRUE(has(log, "*Maintenance."));
  EXPECT_TRUE(has(log, "*New day. Last run on 16/12/2026."));

  run_at("2026-12-17 00:10:00", "MAINT");
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann Smith", "Bob"}));
  EXPECT_EQ(usage()[2].minutes[10], 30);
  log = new_log();
  EXPECT_TRUE(has(log, "*Maintenance."));
  EXPECT_FALSE(has(log, "*New day. Last run on 17/12/2026."));

  log_off(caller("Cy", 17, 8, 30, 15));
  run_at("2026-12-17 09:00:00");
  EXPECT_EQ(list(kTodayFile), (Names{"Cy"}));

  // Day 3 without maintenance: the first caller's run writes the new day.
  log_off(caller("Dee", 18, 10, 50, 20));
  run_at("2026-12-18 11:00:00");
  EXPECT_EQ(list(kYesterdayFile), (Names{"Cy"}));
  EXPECT_EQ(list(kTodayFile), (Names{"Dee"}));
  image = usage();
  EXPECT_EQ(image[3].minutes[10], 30);
  EXPECT_EQ(image[2].minutes[8], 15);
  EXPECT_EQ(image[1].minutes[10], 10);
  EXPECT_EQ(image[1].minutes[11], 10);
  log = new_log();
  EXPECT_TRUE(has(log, ":New day. Last run on 17/12/2026."));

  // Day 4: nobody called since; the last-user file still holds Dee, who is
  // not taken in a second time.
  r = run_at("2026-12-19 09:00:00");
  EXPECT_EQ(list(kYesterdayFile), (Names{"Dee"}));
  EXPECT_EQ(list(kTodayFile), Names{});
  EXPECT_EQ(usage()[2].minutes[10], 10);
  EXPECT_EQ(usage()[1].minutes[10], 0);
  log = new_log();
  EXPECT_TRUE(has(log, ":Last caller already taken in."));
}

// The list is in log-on order whatever order the calls ended in; one put
// out of order by hand is written again from the store, and letter s still
// sorts.
TEST_F(IntakeProgramTest, ListIsInLogOnOrderAndLetterSSorts) {
  log_off(caller("Late", 16, 10, 5, 5), "LASTUS02.BBS");
  run_at("2026-12-16 10:30:00", "LASTUS02.BBS");
  log_off(caller("Early", 16, 10, 0, 40));
  run_at("2026-12-16 10:45:00");
  EXPECT_EQ(list(kTodayFile), (Names{"Early", "Late"}));

  std::string bytes = test::read_file(file(kTodayFile));
  test::write_file(file(kTodayFile), bytes.substr(240) + bytes.substr(0, 240));
  auto r = run_at("2026-12-16 11:00:00", "LASTUS01.BBS", "s");
  EXPECT_NE(r.out.find("\xFE Sorting Callers List ... Done.\n"), std::string::npos) << r.out;
  EXPECT_EQ(list(kTodayFile), (Names{"Early", "Late"}));
  EXPECT_TRUE(has(new_log(), "?[velmor.dat] does not hold what the store last wrote (emptied by a "
                             "power cut, damaged or removed): written again from the store."));
}

// Node 2's caller logs off, then node 1's run writes today's list while
// node 2's run waits for the lock: node 2's last-user file is older than the
// list and its caller is new all the same. The same run again adds nobody.
TEST_F(IntakeProgramTest, CallerOlderThanTheListIsTakenInOnce) {
  log_off(caller("Ann Smith", 16, 10, 0, 30));
  run_at("2026-12-16 10:30:00");
  test::write_file(file("LASTUS02.BBS"), test::encode_user(test::make_user(caller("Bob", 16, 10, 5, 20))));
  test::set_mtime(file("LASTUS02.BBS"), std::time(nullptr) - 3600);
  log_off(caller("Cy", 16, 10, 10, 25));
  run_at("2026-12-16 10:40:00");
  auto r = test::run_program_at("2026-12-16 10:41:00", dir_.path(),
                                {"_", "LASTUS02.BBS", "USER.BBS", "./", "/n2", "/x"});
  EXPECT_EQ(r.exit_code, 0);
  test::run_program_at("2026-12-16 10:42:00", dir_.path(),
                       {"_", "LASTUS02.BBS", "USER.BBS", "./", "/n2", "/x"});
  // Bob logged on before Cy: the run sorted the list.
  EXPECT_EQ(list(kTodayFile), (Names{"Ann Smith", "Bob", "Cy"}));
  EXPECT_EQ(usage(2)[1].minutes[10], 20);
}

TEST_F(IntakeProgramTest, CallFromBeforeYesterdayIsNotTakenInAgain) {
  // Node 1's last caller called on the 16th; nobody has called it since.
  log_off(caller("Ann Smith", 16, 10, 0, 30));
  run_at("2026-12-16 10:30:00");
  run_at("2026-12-17 10:30:00");  // the 16th is yesterday: still in its list
  EXPECT_EQ(list(kTodayFile), Names{});
  EXPECT_EQ(list(kYesterdayFile), (Names{"Ann Smith"}));
  run_at("2026-12-18 10:30:00");  // the list of the 16th rolls away
  new_log();
  bool had_last = test::exists(file(kLastCallersFile));
  std::string last_callers = had_last ? test::read_file(file(kLastCallersFile)) : "";
  run_at("2026-12-19 10:30:00");  // neither list holds the call now
  EXPECT_TRUE(has(new_log(), ":Last caller already taken in."));
  EXPECT_EQ(list(kTodayFile), Names{});
  EXPECT_EQ(list(kYesterdayFile), Names{});
  EXPECT_EQ(test::exists(file(kLastCallersFile)), had_last);
  if (had_last) {
    EXPECT_EQ(test::read_file(file(kLastCallersFile)), last_callers);
  }
  EXPECT_EQ(usage()[1].minutes[10], 0);  // today
  EXPECT_EQ(usage()[4].minutes[10], 30);  // the 16th, counted once
}

TEST_F(IntakeProgramTest, LetterLListsTheCallerWithoutUsage) {
  log_off(caller("Ann Smith", 16, 10, 0, 30));
  run_at("2026-12-16 10:30:00");
  std::string usage_file = test::read_file(file("USAGE01.DAT"));
  log_off(caller("Local Sysop", 16, 11, 0, 25));
  run_at("2026-12-16 11:30:00", "LASTUS01.BBS", "L");
  EXPECT_EQ(list(kTodayFile), (Names{"Ann Smith", "Local Sysop"}));
  EXPECT_EQ(test::read_file(file("USAGE01.DAT")), usage_file);
}

// A settings file made as a rebuild would make it, then changed; newer than
// the program, so that it is loaded and not rebuilt.
void write_settings_file(const std::string& path, void (*change)(Settings&)) {
  Settings s;
  settings_reset_main(s, {day_number(2026, 12, 16), 3600});
  change(s);
  auto image = encode_settings_file(s);
  test::write_file(path, std::string(image.begin(), image.end()));
  auto exe_time = file_mtime(test::program_path());
  ASSERT_TRUE(exe_time);
  test::set_mtime(path, std::max<int64_t>(*exe_time + 1, std::time(nullptr)));
}

// Sixteen nodes whose callers log off at the same moment: the runs take
// turns on the run lock, every one ends well, and every call and every
// minute is stored exactly once.
TEST_F(IntakeProgramTest, SixteenNodesAtOnce) {
  constexpr int kNodes = 16;
  write_settings_file(file("velmor.cfg"), [](Settings& s) {
    s.lines = kNodes;
    s.lastcallers = 100;
    s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = {100, 0};
    s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = {-100, 0};
  });
  // Every last-user file is newer than anything the runs write: each run
  // must find its caller new, whichever run comes first.
  time_t later = std::time(nullptr) + 3600;
  std::map<std::string, int> minutes_of;
  for (int node = 1; node <= kNodes; ++node) {
    std::string name = "Caller " + std::to_string(node);
    char path[32];
    std::snprintf(path, sizeof path, "LASTUS%02d.BBS", node);
    test::write_file(file(path), test::encode_user(test::make_user(
                                     caller(name.c_str(), 16, 9, node, 10 + node))));
    test::set_mtime(file(path), later);
    minutes_of[name] = 10 + node;
  }

  // All children wait on one pipe and start together when it closes.
  std::string program = test::program_path();
  // faketime's library preloaded directly: the faketime command keeps
  // semaphores per process number, which runs killed elsewhere leave behind.
  std::vector<std::string> extra = test::faketime_env();
  extra.push_back("LD_PRELOAD=" + test::faketime_library());
  extra.push_back("FAKETIME=@2026-12-16 10:00:00");
  std::vector<std::string> env = test::environment_with(extra);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::vector<std::string>> argvs;
  for (int node = 1; node <= kNodes; ++node) {
    char path[32];
    std::snprintf(path, sizeof path, "LASTUS%02d.BBS", node);
    argvs.push_back({program, "_", path, "USER.BBS", "./",
                     "/n" + std::to_string(node), "/b" + std::to_string(2400 * node), "/x",
                     "/flog" + std::to_string(node) + ".txt"});
  }
  std::vector<std::vector<char*>> argvps;
  for (auto& a : argvs) {
    argvps.emplace_back();
    for (auto& s : a) argvps.back().push_back(s.data());
    argvps.back().push_back(nullptr);
  }
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kNodes; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      execve(program.c_str(), argvps[static_cast<size_t>(i)].data(), envp.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  auto today = test::decode_list(test::read_file(file(kTodayFile)));
  ASSERT_EQ(today.size(), static_cast<size_t>(kNodes));
  std::map<std::string, int> seen;
  for (const auto& u : today) {
    ++seen[u.name];
    EXPECT_EQ("Caller " + std::to_string(u.line), u.name);
    EXPECT_EQ(u.baud, 2400u * u.line);
  }
  for (const auto& [name, minutes] : minutes_of) EXPECT_EQ(seen[name], 1) << name;
  EXPECT_EQ(test::decode_list(test::read_file(file(kLastCallersFile))).size(),
            static_cast<size_t>(kNodes));
  for (int node = 1; node <= kNodes; ++node) {
    UsageImage image = usage(node);
    int total = 0;
    for (const auto& day : image)
      for (int32_t m : day.minutes) total += m;
    EXPECT_EQ(total, 10 + node) << node;
    EXPECT_EQ(image[1].minutes[9], 10 + node) << node;
  }
  std::string cfg = test::read_file(file("velmor.cfg"));
  ASSERT_EQ(cfg.size(), kSettingsFileSize);
  uint32_t totalonfor = decode_u32(reinterpret_cast<const uint8_t*>(cfg.data()) +
                                   kMainBlockOffset + main_offset::totalonfor);
  EXPECT_EQ(totalonfor, static_cast<uint32_t>(16 * 10 + 16 * 17 / 2));

  // The next night's maintenance moves all sixteen usage files back.
  test::RunResult r = test::run_program_at("2026-12-17 00:01:00", dir_.path(),
                                           {"_", "maint", "USER.BBS", "./", "/x"});
  EXPECT_EQ(r.exit_code, 0);
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(usage(node)[2].minutes[9], 10 + node);
  EXPECT_EQ(test::decode_list(test::read_file(file(kYesterdayFile))).size(),
            static_cast<size_t>(kNodes));
}

}  // namespace
}  // namespace velmor
