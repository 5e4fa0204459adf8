// The BBS's caller log as a second source of calls, through the built
// program over faked days: each record taken in once, in its log-on day's
// list and usage slot with its whole minutes from log-on to log-off, a call
// that the last-user file names too counted once, a log emptied or cut
// short, and the first run's 90 days of history.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/caller_log.h"
#include "formats/usage_file.h"
#include "platform/coding.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"
#include "view/display_reader.h"
#include "view/render_text.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

// A record of the log: who, on which node, from when to when.
struct Logged {
  // Goes into the log record as it stands. Rows use an alias such as "Annie" where the user file
  // should supply "Ann Smith", and a name like "Cy Young", absent from the user file, where the
  // log is the only source.
  const char* name;
  int task;
  int day, hour, minute, second;           // log-on, December 2026 (or earlier days: day < 1)
  int off_day, off_hour, off_minute, off_second;
  int calls = 5;
  int kb_down = 0;
};

std::string log_record(const Logged& l) {
  // Day numbers below 1 reach back into November and before.
  auto date = [](int day) {
    uint16_t y;
    uint8_t m, d;
    // Counts from 1 December as day 1, so day 16 is 16 December, day 0 is 30 November and day -83
    // is 8 September. The month and year borders are left to the day number functions.
    day_to_date(day_number(2026, 12, 1) + day - 1, y, m, d);
    return test::dos_date(y, m, d);
  };
  // DOS times hold seconds in steps of two, so an odd second would be rounded down. The rows use
  // even seconds, which keeps the minutes they expect exact.
  return test::log_call(l.name, l.task, date(l.day), test::dos_time(l.hour, l.minute, l.second),
                        date(l.off_day), test::dos_time(l.off_hour, l.off_minute, l.off_second),
                        l.calls, l.kb_down);
}

// A small BBS in its own temporary folder: the constructor writes the control file and the user
// file, a row's steps then add log records, last-user files and runs, and the readers below look
// at what the program left on disk. Nothing is cached, so each reader shows the state after the
// latest run.
class LogBbs {
 public:
  // The word as the control file takes it, without extension. The rows must create the matching
  // files themselves: "callers" goes with callers.bbs, and "logs/call*" with logs/call01.bbs and
  // logs/call02.bbs.
  explicit LogBbs(const std::string& callerlog = "callers") {
    test::write_file(file("velmor.ctl"),
                     "lines 2\r\nlastcallers 5\r\ncallerlog " + callerlog +
                         "\r\ncalloptions name:12 onfor:-4 baud:-6\r\n"
                         // Nobody is left out: every rule asks for a key no caller has.
                         "callprivilnolista /x\r\ncallprivilnolistb /x\r\n"
                         "callprivilmaskeda /x\r\ncallprivilmaskedb /x\r\n"
                         "callprivilhidden /x\r\ncallprivilnewb /x\r\n");
    // The user file: its first record, then the callers it knows.
    std::string users = test::encode_user(test::make_user(user("Sysop", "", 1)));
    users += test::encode_user(test::make_user(user("Ann Smith", "Annie", 6)));
    users += test::encode_user(test::make_user(user("Bob Jones", "Bobby", 3)));
    test::write_file(file("USER.BBS"), users);
  }
  static test::UserSpec user(const char* name, const char* alias, int calls) {
    test::UserSpec u;
    u.name = name;
    u.alias = alias;
    u.calls = calls;
    // A marker that log_call never sets in a log record, so finding 777 in a caller list shows
    // that the user file's record was used.
    u.tdnkb = 777;
    return u;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Creates the log when it is missing, so an empty record list makes an empty log. To replace or
  // shorten a log, a row has to remove the file first.
  void append(const std::string& log, const std::vector<Logged>& records) {
    std::string bytes = test::exists(file(log)) ? test::read_file(file(log)) : "";
    for (const Logged& l : records) bytes += log_record(l);
    test::write_file(file(log), bytes);
  }
  // Node 1's caller logs off as the last-user file says.
  void log_off(const test::UserSpec& u) {
    test::write_file(file("LASTUS01.BBS"), test::encode_user(test::make_user(u)));
  }
  // A run of node 1 after its call, or the nightly run ("maint").
  test::RunResult run(const std::string& when, const std::string& last_user = "maint") {
    test::RunOptions options;
    options.time_limit = 120;
    // Node 1 and /b14400 are the same for every run, whichever node a logged call was on. The
    // activity log stays in the BBS folder and grows over the runs, so a check can look for
    // messages of earlier ones.
    return test::run_program_at(when, dir_.path(),
                                {"TYA", last_user, "USER.BBS", "./", "/n1", "/b14400",
                                 "/flog.txt", "/l9"},
                                options);
  }
  std::vector<MaxUser> records(const char* list) const {
    // A list that was never written counts as empty, so a row can expect no callers without caring
    // whether the file exists.
    if (!test::exists(file(list))) return {};
    return test::decode_list(test::read_file(file(list)));
  }
  Names names(const char* list) const { return test::names_of(records(list)); }
  // Slot 1 is the day of the last run and slot 2 the day before it; a usage file that is too short
  // reads as all zeros.
  UsageImage usage(int node) const {
    return test::usage_image_of(test::read_file(file(usage_file_name(node))));
  }
  // Read straight from the stored settings' bytes. Rows compare it with the sum of their calls'
  // minutes, so a call counted twice shows here even when the lists look right.
  uint32_t totalonfor() const {
    return test::main_u32(test::read_file(file("velmor.cfg")), main_offset::totalonfor);
  }
  std::string log() const { return test::read_file(file("log.txt")); }
  // The row of a report from the name `who` on, as a caller sees it.
  std::string report_row(const char* report, const std::string& who) const {
    std::string text = render_text(read_display(test::read_file(file(report)), 10));
    size_t at = text.find(who);
    if (at == std::string::npos) return "";
    // On a last line without a newline the length becomes huge, and substr cuts it at the end of
    // the text.
    return text.substr(at, text.find('\n', at) - at);
  }

 private:
  test::BbsDir dir_;
};

std::vector<int> minutes_of(const std::vector<MaxUser>& records) {
  std::vector<int> out;
  for (const MaxUser& r : records) out.push_back(r.onfor);
  return out;
}

// Each row: what the BBS and the sysop do, with runs between, and what the
// files hold then.
TEST(CallerLogProgramTest, RecordsTakenInOnceEach) {
  struct Row {
    const char* what;
    std::string callerlog;
    std::function<void(LogBbs&)> steps;
    std::function<void(LogBbs&)> check;
  };
  // Expects rather than asserts, so a failed run is reported with its error output and the row's
  // later steps and checks still go on.
  auto ok = [](const test::RunResult& r) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  // Bob's call, in the last-user file and in the log: the BBS counts 5
  // minutes today (a session that never logged on too), the log 1 (22:56:56
  // to 22:58:32).
  auto bob_logs_off = [&](LogBbs& t) {
    // A run finds the empty log before the call is added, unlike the rows where the log already
    // holds records when a run first finds it.
    t.append("callers.bbs", {});
    ok(t.run("2026-12-16 09:00:00"));
    test::UserSpec bob = LogBbs::user("Bob Jones", "Bobby", 3);
    bob.hour = 22;
    bob.minute = 56;
    bob.second = 56;
    bob.onfor = 5;
    t.log_off(bob);
    // Describes the same call as the last-user record: same log-on time, node and number of calls,
    // but under the alias and with a log-off time. 22:56:56 to 22:58:32 is 1 minute 36 seconds, so
    // one whole minute.
    t.append("callers.bbs", {{"Bobby", 1, 16, 22, 56, 56, 16, 22, 58, 32, 3}});
  };
  const std::vector<Row> rows = {
      {"calls of one day; the user file gives the alias's real name", "callers",
       [&](LogBbs& t) {
         t.append("callers.bbs", {});
         ok(t.run("2026-12-16 09:00:00"));
         t.append("callers.bbs", {{"Annie", 1, 16, 10, 0, 0, 16, 10, 30, 58},
                                  {"Bobby", 1, 16, 11, 0, 10, 16, 11, 1, 46, 3, 40},
                                  {"Cy Young", 1, 16, 12, 0, 0, 16, 12, 10, 0}});
         ok(t.run("2026-12-16 12:30:00"));
         // The log has not changed since the run before, so this run must add nothing; a second
         // reading would double the list and the total.
         ok(t.run("2026-12-16 12:31:00"));
       },
       [](LogBbs& t) {
         auto today = t.records(kTodayFile);
         EXPECT_EQ(test::names_of(today), (Names{"Ann Smith", "Bob Jones", "Cy Young"}));
         // Seconds left over are dropped, not rounded: 10:00:00 to 10:30:58 gives 30, and 11:00:10
         // to 11:01:46 gives 1. The total below is 30 + 1 + 10 = 41.
         EXPECT_EQ(minutes_of(today), (std::vector<int>{30, 1, 10}));
         ASSERT_EQ(today.size(), 3u);
         EXPECT_EQ(today[1].dnkb, 40u);
         EXPECT_EQ(today[1].tdnkb, 777u);  // from the user file
         // The run was given /b14400, but that speed must not be lent to a call known only from
         // the log.
         EXPECT_EQ(today[2].baud, kUnknownBaud);
         EXPECT_STREQ(today[2].city, "Logtown");
         EXPECT_EQ(t.usage(1)[1].minutes[10], 30);
         EXPECT_EQ(t.usage(1)[1].minutes[11], 1);
         EXPECT_EQ(t.usage(1)[1].minutes[12], 10);
         EXPECT_EQ(t.totalonfor(), 41u);
         EXPECT_EQ(t.names(kLastCallersFile), (Names{"Ann Smith", "Bob Jones", "Cy Young"}));
         // The report shows the whole minutes, and no speed for an unknown one.
         EXPECT_EQ(t.report_row("vl_today.bbs", "Bob Jones").substr(0, 22),
                   "Bob Jones      1      ")
             << t.report_row("vl_today.bbs", "Bob Jones");
       }},
      {"a call across midnight", "callers",
       [&](LogBbs& t) {
         t.append("callers.bbs", {});
         ok(t.run("2026-12-15 20:00:00"));
         // Thirty minutes in all, 10 before midnight and 20 after. The call is listed whole under
         // its log-on day, which is yesterday for the run on the 16th, while its usage is split
         // between the hours of both days.
         t.append("callers.bbs", {{"Dee", 1, 15, 23, 50, 0, 16, 0, 20, 0}});
         ok(t.run("2026-12-16 00:30:00"));
       },
       [](LogBbs& t) {
         EXPECT_EQ(t.names(kYesterdayFile), (Names{"Dee"}));
         EXPECT_EQ(minutes_of(t.records(kYesterdayFile)), (std::vector<int>{30}));
         EXPECT_EQ(t.names(kTodayFile), Names{});
         EXPECT_EQ(t.usage(1)[2].minutes[23], 10);
         EXPECT_EQ(t.usage(1)[1].minutes[0], 20);
       }},
      {"two nodes in one log", "callers",
       [&](LogBbs& t) {
         t.append("callers.bbs", {});
         ok(t.run("2026-12-16 09:00:00"));
         // Both records are read by one run of node 1, so node 2's line and usage can come only
         // from the record's task.
         t.append("callers.bbs", {{"Annie", 1, 16, 10, 0, 0, 16, 10, 20, 0},
                                  {"Bobby", 2, 16, 10, 5, 0, 16, 10, 15, 0}});
         ok(t.run("2026-12-16 10:30:00"));
       },
       [](LogBbs& t) {
         auto today = t.records(kTodayFile);
         ASSERT_EQ(today.size(), 2u);
         EXPECT_EQ(today[0].line, 1);
         EXPECT_EQ(today[1].line, 2);
         EXPECT_EQ(t.usage(1)[1].minutes[10], 20);
         EXPECT_EQ(t.usage(2)[1].minutes[10], 10);
       }},
      {"one log per node with *", "logs/call*",
       [&](LogBbs& t) {
         std::filesystem::create_directories(t.file("logs"));
         t.append("logs/call01.bbs", {});
         t.append("logs/call02.bbs", {});
         ok(t.run("2026-12-16 09:00:00"));
         // A BBS of one task per log need not number its task.
         t.append("logs/call02.bbs", {{"Bobby", 0, 16, 10, 5, 0, 16, 10, 15, 0}});
         t.append("logs/call01.bbs", {{"Annie", 0, 16, 10, 0, 0, 16, 10, 20, 0}});
         ok(t.run("2026-12-16 10:30:00"));
         ok(t.run("2026-12-16 10:31:00"));
       },
       [](LogBbs& t) {
         auto today = t.records(kTodayFile);
         ASSERT_EQ(today.size(), 2u);
         EXPECT_EQ(test::names_of(today), (Names{"Ann Smith", "Bob Jones"}));
         // The task in the record is 0, so the 2 has to come from the file name, call02.
         EXPECT_EQ(today[1].line, 2);
         // In the order the calls ended.
         EXPECT_EQ(t.names(kLastCallersFile), (Names{"Bob Jones", "Ann Smith"}));
         EXPECT_EQ(t.usage(1)[1].minutes[10], 20);
         EXPECT_EQ(t.usage(2)[1].minutes[10], 10);
       }},
      {"a record the last-user file also names, its own run first", "callers",
       [&](LogBbs& t) {
         bob_logs_off(t);
         ok(t.run("2026-12-16 23:00:00", "LASTUS01.BBS"));
         ok(t.run("2026-12-16 23:05:00"));
         // The last-user file still holds Bob's call, so this run offers it a second time, after
         // the log's record has been read as well.
         ok(t.run("2026-12-16 23:06:00", "LASTUS01.BBS"));
       },
       [](LogBbs& t) {
         auto today = t.records(kTodayFile);
         ASSERT_EQ(today.size(), 1u);
         EXPECT_STREQ(today[0].name, "Bob Jones");
         // The two sources are merged into one entry: the minute comes from the log, not the 5 of
         // the last-user record, and the speed from the options of the run that took the call in.
         EXPECT_EQ(today[0].onfor, 1);
         EXPECT_EQ(today[0].baud, 14400u);
         EXPECT_EQ(t.usage(1)[1].minutes[22], 1);
         EXPECT_EQ(t.totalonfor(), 1u);
         EXPECT_NE(t.report_row("vl_today.bbs", "Bob Jones").find("   1 14.4k"), std::string::npos)
             << t.report_row("vl_today.bbs", "Bob Jones");
       }},
      {"a record the last-user file also names, another run first", "callers",
       [&](LogBbs& t) {
         bob_logs_off(t);
         ok(t.run("2026-12-16 22:59:00"));  // the nightly run of another node
         ok(t.run("2026-12-16 23:00:00", "LASTUS01.BBS"));
       },
       [](LogBbs& t) {
         auto today = t.records(kTodayFile);
         ASSERT_EQ(today.size(), 1u);
         EXPECT_EQ(today[0].onfor, 1);
         // The nightly run stored the call from the log, where no speed is known. Bob's own run
         // then finds it already taken in and leaves the entry as it is, so /b14400 is not filled
         // in afterwards.
         EXPECT_EQ(today[0].baud, kUnknownBaud);
         EXPECT_EQ(t.totalonfor(), 1u);
         EXPECT_NE(t.log().find("Last caller already taken in."), std::string::npos) << t.log();
       }},
      {"a log emptied by the sysop, then trimmed to its last calls", "callers",
       [&](LogBbs& t) {
         t.append("callers.bbs", {});
         ok(t.run("2026-12-16 09:00:00"));
         const Logged a{"Annie", 1, 16, 10, 0, 0, 16, 10, 20, 0};
         const Logged b{"Bobby", 1, 16, 10, 30, 0, 16, 10, 40, 0};
         const Logged c{"Cy Young", 1, 16, 11, 0, 0, 16, 11, 5, 0};
         const Logged d{"Dee", 1, 16, 11, 30, 0, 16, 11, 32, 0};
         t.append("callers.bbs", {a, b});
         ok(t.run("2026-12-16 10:45:00"));
         std::filesystem::remove(t.file("callers.bbs"));
         // One record where two had been read: the log is now shorter than the stored position,
         // which is how the program can tell that it was emptied.
         t.append("callers.bbs", {c});
         ok(t.run("2026-12-16 11:10:00"));
         std::filesystem::remove(t.file("callers.bbs"));
         // Three records where one had been read, so the length alone gives nothing away; it is
         // the first record, no longer Cy's, that shows the change. Calls b and c were counted
         // before, and only d may be added.
         t.append("callers.bbs", {b, c, d});
         ok(t.run("2026-12-16 11:40:00"));
       },
       [](LogBbs& t) {
         EXPECT_EQ(t.names(kTodayFile), (Names{"Ann Smith", "Bob Jones", "Cy Young", "Dee"}));
         EXPECT_EQ(t.totalonfor(), 20u + 10 + 5 + 2);
         EXPECT_NE(t.log().find("is shorter than where it was read to"), std::string::npos);
         EXPECT_NE(t.log().find("begins with another call"), std::string::npos);
       }},
      {"a record cut short waits for the rest", "callers",
       [&](LogBbs& t) {
         t.append("callers.bbs", {});
         ok(t.run("2026-12-16 09:00:00"));
         t.append("callers.bbs", {{"Annie", 1, 16, 10, 0, 0, 16, 10, 20, 0}});
         std::string b = log_record({"Bobby", 1, 16, 10, 30, 0, 16, 10, 40, 0});
         std::string bytes = test::read_file(t.file("callers.bbs"));
         test::write_file(t.file("callers.bbs"), bytes + b.substr(0, 50));
         ok(t.run("2026-12-16 10:45:00"));
         // Checked between the runs, because the final state would look the same if the 50 bytes
         // of Bob's record had been taken in too early.
         EXPECT_EQ(t.names(kTodayFile), (Names{"Ann Smith"}));
         test::write_file(t.file("callers.bbs"), bytes + b);
         ok(t.run("2026-12-16 10:50:00"));
       },
       [](LogBbs& t) {
         EXPECT_EQ(t.names(kTodayFile), (Names{"Ann Smith", "Bob Jones"}));
         EXPECT_EQ(t.totalonfor(), 30u);
       }},
      {"a log not there yet, then one with a record that is no call", "callers",
       [&](LogBbs& t) {
         ok(t.run("2026-12-16 09:00:00"));
         EXPECT_NE(t.log().find("No caller log [callers.bbs] (yet)"), std::string::npos);
         // A task of 300 is not accepted as a node. The record must be passed over without failing
         // the run or holding up Bob's record behind it.
         t.append("callers.bbs", {{"Annie", 300, 16, 10, 0, 0, 16, 10, 20, 0},
                                  {"Bobby", 1, 16, 10, 30, 0, 16, 10, 40, 0}});
         ok(t.run("2026-12-16 10:45:00"));
         ok(t.run("2026-12-16 10:46:00"));
       },
       [](LogBbs& t) {
         EXPECT_EQ(t.names(kTodayFile), (Names{"Bob Jones"}));
         EXPECT_NE(t.log().find("the record at byte 0 is no call (no node); passed over."),
                   std::string::npos);
       }},
      {"a log met by a system that has run before: the calls after its last run", "callers",
       [&](LogBbs& t) {
         ok(t.run("2026-12-16 09:00:00"));
         // The call that ended before the last run came from its last-user file.
         t.append("callers.bbs", {{"Annie", 1, 16, 8, 0, 0, 16, 8, 30, 0},
                                  {"Bobby", 1, 16, 10, 0, 0, 16, 10, 20, 0}});
         ok(t.run("2026-12-16 10:30:00"));
       },
       [](LogBbs& t) {
         // Annie's call ended at 08:30, before the run at 09:00, and is left out; Bob's ended at
         // 10:20 and is taken in.
         EXPECT_EQ(t.names(kTodayFile), (Names{"Bob Jones"}));
         EXPECT_NE(t.log().find("met for the first time: its calls up to the last run"),
                   std::string::npos);
       }},
      {"90 days of history met by a first run", "callers",
       [&](LogBbs& t) {
         std::vector<Logged> days;
         // From 99 days ago to today: two calls a day on node 1, one on node 2.
         for (int day = 16 - 99; day <= 16; ++day) {
           // The loop makes 100 days of three calls, ten days more than the usage history holds,
           // so the oldest 30 records must be left out.
           days.push_back({"Annie", 1, day, 9, 0, 0, day, 9, 30, 0});
           days.push_back({"Bobby", 2, day, 9, 10, 0, day, 9, 30, 0});
           days.push_back({"Cy Young", 1, day, 10, 0, 0, day, 10, 15, 0});
         }
         t.append("callers.bbs", days);
         ok(t.run("2026-12-16 12:00:00"));
         ok(t.run("2026-12-16 12:05:00"));
       },
       [](LogBbs& t) {
         // Slot 1 is 16 December and slot 90 is 18 September. Node 1 has 30 minutes in hour 9 and
         // 15 in hour 10 of each day, node 2 has 20 in hour 9.
         for (size_t slot = 1; slot <= 90; ++slot) {
           EXPECT_EQ(t.usage(1)[slot].minutes[9], 30) << slot;
           EXPECT_EQ(t.usage(1)[slot].minutes[10], 15) << slot;
           EXPECT_EQ(t.usage(2)[slot].minutes[9], 20) << slot;
           EXPECT_EQ(t.usage(1)[slot].inuse, 1) << slot;
         }
         EXPECT_EQ(t.names(kTodayFile), (Names{"Ann Smith", "Bob Jones", "Cy Young"}));
         EXPECT_EQ(t.names(kYesterdayFile), (Names{"Ann Smith", "Bob Jones", "Cy Young"}));
         // The last five calls by the time they ended: two of the 15th, then three of the 16th.
         // Annie and Bobby both end at 09:30, and the tie keeps their order in the log.
         EXPECT_EQ(t.names(kLastCallersFile),
                   (Names{"Bob Jones", "Cy Young", "Ann Smith", "Bob Jones", "Cy Young"}));
         EXPECT_EQ(t.totalonfor(), 90u * (30 + 20 + 15));
         EXPECT_NE(t.log().find("met for the first time: took in 270 calls of 90 days."),
                   std::string::npos)
             << t.log();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder for each row, so no list, stored log position or activity log carries over from
    // one row to the next.
    LogBbs t(row.callerlog);
    row.steps(t);
    row.check(t);
  }
}

}  // namespace
}  // namespace velmor
