// Whole-program tests of the command line, the log, the run lock and the
// console.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::run_program;
using test::ScopedTempDir;

// Runs the whole program in throwaway folders and checks its exit code, both output streams, the
// log and the files it leaves. Exact texts are compared against the banner and usage constants,
// and logs first lose their line heads, because the times in them differ from run to run. The lock
// tests let a first run create velmor.cfg, then hold that file open themselves while another run
// tries to get it. Each test makes its own folder, so the tests can run in any order, but within a
// test the steps build on the files left before.
const std::string kBanner =
    "\n"
    "\xDA\xC4 Velmor/2 v1.08a " + std::string(37, '\xC4') + "\xBF\n"
    "\xB3" + std::string(55, ' ') + "\xB3\n"
    "\xB3    Maximus BBS statistics and display file reports    \xB3\n"
    "\xB3            Velmor for Linux, free software            \xB3\n"
    "\xB3     Statistics, callers, usage and top user lists     \xB3\n"
    "\xC0" + std::string(55, '\xC4') + "\xD9\n"
    "\n";

// Compared byte for byte after the banner, so a changed space fails the test. The doubled
// backslash prints as one, which keeps the equals signs lined up: "<Misc\>=" is as wide as "<User>
// =".
const std::string kUsage =
    "\xFE Usage:\n"
    "\xFE VELMOR.EXE <Rep> <Last> <User{;...}> <Misc\\> <Switches>\n"
    "\n"
    "  <Rep>  = R  Top Reports.              L  Local node, (Do not record usage)\n"
    "           U  Usage Reports.            T  Today's Callers.\n"
    "           O  Node Usage Graphs.        Y  Yesterday's Callers.\n"
    "           N  Node Usage Report.        A  Last n Callers.\n"
    "           I  Information.              C  ReRead Configuration.\n"
    "           S  Sort Today's Callers.     +  Peak marks, after U or O.\n"
    "           J  Statistics as JSON.\n"
    "\n"
    "  <Last> = Path & filename of LASTUSxx.BBS file.\n"
    "           OR the word 'maint' for nightly maintenance mode.\n"
    "  <User> = Path & filename of USER.BBS file(s).\n"
    "  <Misc\\>= Path to put generated reports in.\n"
    "\n"
    "\xFE Switches:\n"
    "  /n#    = Node # of last caller.\n"
    "  /b#    = Baud Rate # of last caller.\n"
    "  /f#    = Log file name.\n"
    "  /l#    = Log file level.\n"
    "  /t#    = Times to wait for another task.\n"
    "  /x     = Disable screen output.\n"
    "\n";

// Log lines without their heads: the mark, a bar, the text.
std::string log_of(const std::string& path) {
  // Matches one line head and captures only the mark, so "+ 16 Dec 09:30:00 VLM  Begin" becomes
  // "+|Begin". It is static so that the pattern is compiled once.
  static const std::regex head(R"((.) \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d VLM  )");
  // Text without a head passes through unchanged, including the \r\n ends and the blank line after
  // a run. Expected logs must therefore spell those out.
  return std::regex_replace(read_file(path), head, "$1|");
}

bool dir_is_empty(const std::string& path) { return std::filesystem::is_empty(path); }

// A lone /? is accepted although a normal run needs four arguments, and its text goes to standard
// output with exit code 0.
TEST(RunProgramTest, QuestionMarkShowsUsage) {
  ScopedTempDir dir;
  auto r = run_program(dir.path(), {"/?"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir_is_empty(dir.path()));
}

// Help and version on standard output; every mistake on the command line
// named on standard error with exit code 2, before anything is done, and
// nothing else said: a nightly run has no call to keep.
TEST(RunProgramTest, HelpVersionAndCommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;    // the start of standard output
    std::string err;    // the first line of standard error
    std::string after = "";  // for exit code 2, what follows the help line
  } cases[] = {
      {{"--help"}, 0, "Usage: velmor LETTERS LAST USERS REPORTDIR [SWITCHES]\n", ""},
      {{"-h"}, 0, "Usage: velmor LETTERS LAST USERS REPORTDIR [SWITCHES]\n", ""},
      {{"--version"}, 0, "velmor (Velmor/2) 1.08a\n", ""},
      {{}, 2, "", "velmor: no arguments\n"},
      {{"I", "maint", "x"}, 2, "", "velmor: too few arguments (3 of 4)\n"},
      {{"Today", "maint", "USER.BBS", "./"}, 2, "",
       "velmor: unknown report letter 'd' in 'Today'\n"},
      {{"+U", "maint", "USER.BBS", "./"}, 2, "",
       "velmor: '+' in report letters '+U' must follow U or O\n"},
      {{"I", "maint", "USER.BBS", "./", "/z9"}, 2, "", "velmor: unknown switch '/z9'\n"},
      {{"I", "maint", "USER.BBS", "./", "/nfoo"}, 2, "",
       "velmor: switch /n needs a number from 0 to 255, not 'foo'\n"},
      {{"I", "maint", "USER.BBS", "./", "-n300"}, 2, "",
       "velmor: switch -n needs a number from 0 to 255, not '300'\n"},
      {{"I", "maint", "USER.BBS", "./", "/t"}, 2, "",
       "velmor: switch /t needs a number from 0 to 2147483647, not ''\n"},
      {{"I", "maint", "USER.BBS", "./", "/xyz"}, 2, "", "velmor: switch /x takes no value\n"},
      {{"I", "maint", "USER.BBS", "./", "/f"}, 2, "", "velmor: switch /f needs a file name\n"},
      {{"I", "maint", "USER.BBS", "./", "olduser.bbs"}, 2, "",
       "velmor: unexpected argument 'olduser.bbs' (switches start with / or -)\n"},
      {{"I", "last.bbs", "USER.BBS", "./", "/n300"}, 2, "",
       "velmor: switch /n needs a number from 0 to 255, not '300'\n",
       "! No node to keep the call of [last.bbs] under: /n is wrong and the file's name gives "
       "none; the call is not kept.\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ScopedTempDir dir;
    auto r = run_program(dir.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
    if (c.exit_code == 2) {
      EXPECT_EQ(r.err, c.err + "Try 'velmor --help'.\n" + c.after);
    }
    EXPECT_TRUE(dir_is_empty(dir.path()));
  }
}

TEST(RunProgramTest, ReportLetterIWritesTheInformationScreen) {
  test::BbsDir dir;
  auto r = run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/flog.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
  EXPECT_NE(r.out.find("\xFE Information          ... Ok.\n"), std::string::npos) << r.out;
  // The seconds vary, so this is a pattern; the $ makes the elapsed time the last thing on the
  // console.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n- Elapsed Time : \\d+ seconds.\n$")));
  std::string info = read_file(dir.file("vl_info.bbs"));
  // The report starts with a form feed.
  EXPECT_EQ(info.substr(0, 1), "\x0C");
  EXPECT_EQ(read_file(dir.file("velmor.cfg")).size(), 2434u);
  std::string log = log_of(dir.file("log.txt"));
  // Without /n the task is logged as Single; with a node number it is that number, as the next
  // test shows with -N3.
  EXPECT_NE(log.find("+|Begin, Velmor/2 v1.08a (task=Single)\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-|- Information          ... Ok.\r\n"), std::string::npos) << log;
  // The number in the End line is the exit code: 0 here, 1 when the lock times out.
  EXPECT_TRUE(std::regex_search(log, std::regex("-\\|Elapsed Time : \\d+ seconds.\r\n"
                                                "\\+\\|End, Velmor/2 \\(0\\)\r\n\r\n$")))
      << log;
}

TEST(RunProgramTest, SwitchXSilencesTheConsoleButNotTheLog) {
  test::BbsDir dir;
  // Mixes the accepted spellings: a small report letter, a dash for the slash and capital switch
  // letters. /FLOG is the switch F with the value LOG, so the log file is named LOG.
  auto r = run_program(dir.path(), {"i", "maint", "USER.BBS", "./", "/x", "-N3", "/FLOG"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(test::exists(dir.file("vl_info.bbs")));
  std::string log = log_of(dir.file("LOG"));
  EXPECT_NE(log.find("+|Begin, Velmor/2 v1.08a (task=3)\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-|- Information          ... Ok.\r\n"), std::string::npos) << log;
}

// The report folder must be a folder: a switch in fourth place, a name
// without its folder or the user file in its place would once have put the
// reports beside the program under names like "USER.BBSvl_info.bbs".
TEST(RunProgramTest, ReportFolderThatIsNoFolderRunsNothing) {
  test::BbsDir dir;
  // The file has to exist, so that naming it as the report folder gives "is not a folder" and not
  // "does not exist".
  test::write_file(dir.file("USER.BBS"), "");
  // In fourth place /x is read as a folder, an absolute path, so the test relies on the machine
  // having no /x. The /x in fifth place is still the switch: it keeps standard output empty, while
  // the refusal reaches standard error all the same.
  for (const char* folder : {"/x", "reports", "USER.BBS"}) {
    SCOPED_TRACE(folder);
    auto r = run_program(dir.path(), {"I", "maint", "USER.BBS", folder, "/x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    std::string what = std::string(folder) == "USER.BBS" ? "is not a folder." : "does not exist.";
    EXPECT_EQ(r.err, "! Report folder [" + std::string(folder) + "] " + what + "\n");
    EXPECT_FALSE(test::exists(dir.file("velmor.cfg")));
  }
  // One entry is USER.BBS and the other comes from BbsDir. A report, log or config file written by
  // a refused run would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(RunProgramTest, RunLockTimesOut) {
  test::BbsDir dir;
  ASSERT_EQ(run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/x"}).exit_code, 0);
  // Denies others both reading and writing, and stays open for both passes of the loop, so neither
  // run can get the file.
  auto held = open_file(dir.file("velmor.cfg"), OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(held);
  for (const char* wait : {"/t0", "/t1"}) {
    // Starts each pass without a log, since the pattern below must match the whole file and so
    // allows for one run only. On the first pass there is nothing to remove, which does no harm.
    std::remove(dir.file("log.txt").c_str());
    auto r = run_program(dir.path(), {"I", "maint", "USER.BBS", "./", wait, "/flog.txt"});
    EXPECT_EQ(r.exit_code, 1);
    std::string log = log_of(dir.file("log.txt"));
    // A run that waits says so once, before its first pause.
    std::string expected = "\\+\\|Begin, Velmor/2 v1.08a \\(task=Single\\)\r\n";
    if (std::string(wait) == "/t1") expected += "-\\|Waiting for another task.\r\n";
    // Bars, plus signs and brackets are escaped because this text is used as a pattern. The run
    // still logs its elapsed time and its end after failing.
    expected +=
        "!\\|Timeout waiting for another task.\r\n"
        "!\\|Error opening config file velmor.cfg\r\n"
        "-\\|Elapsed Time : \\d+ seconds.\r\n"
        "\\+\\|End, Velmor/2 \\(1\\)\r\n\r\n";
    EXPECT_TRUE(std::regex_match(log, std::regex(expected))) << log;
    if (std::string(wait) == "/t1") {
      // Off a terminal the spinner is a line, without \r or \b.
      EXPECT_NE(r.out.find("\n! Waiting for another task\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find_first_of("\r\b"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("Waiting"), std::string::npos);
    }
  }
}

// A run does not fail for its log, but says once why there is none.
TEST(RunProgramTest, ALogThatCannotBeOpenedIsNamedOnStandardError) {
  test::BbsDir dir;
  test::write_file(dir.file("held.log"), "");
  // Stands in for a program that has the log open and lets no one else write to it.
  auto trimmer = open_file(dir.file("held.log"), OpenMode::kAppend, Share::kDenyWrite);
  ASSERT_TRUE(trimmer);
  struct Case {
    const char* log;
    const char* reason;
  } cases[] = {
      {"nodir/velmor.log", "No such file or directory"},
      {"held.log", "held by another program"},
  };
  for (const Case& c : cases) {
    auto r = run_program(dir.path(),
                         {"I", "maint", "USER.BBS", "./", "/x", std::string("/f") + c.log});
    EXPECT_EQ(r.exit_code, 0) << c.log;
    // Comparing all of standard error, not searching in it, is what proves that the message comes
    // once and alone.
    EXPECT_EQ(r.err, "! Error opening log file [" + std::string(c.log) + "]: " + c.reason +
                         ", no log for this run\n");
    EXPECT_TRUE(test::exists(dir.file("vl_info.bbs")));
  }
  EXPECT_EQ(read_file(dir.file("held.log")), "");
}

TEST(RunProgramTest, SecondRunWaitsForTheFirst) {
  test::BbsDir dir;
  ASSERT_EQ(run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/x"}).exit_code, 0);
  auto held = open_file(dir.file("velmor.cfg"), OpenMode::kReadWrite, Share::kDenyReadWrite);
  ASSERT_TRUE(held);
  // The lock is let go from a second thread because run_program blocks this one until the run
  // ends. The 2.5 seconds give the run time to find the file held, and /t30 must outlast them.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    held->close();
  });
  auto r = run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/t30"});
  // Joined before anything else, since the thread uses held by reference and a std::thread
  // destroyed unjoined ends the whole test program.
  release.join();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("! Waiting for another task\n"), std::string::npos);
  EXPECT_NE(r.out.find("Information          ... Ok."), std::string::npos);
}

// No run comes first here, so velmor.cfg does not exist yet and the eight runs compete to create
// it as well as to lock it.
TEST(RunProgramTest, RunsStartedTogetherOnAFreshSystemAllSucceed) {
  test::BbsDir dir;
  // Sized before the threads start: each writes only its own element and the vector never moves,
  // so no mutex is needed.
  std::vector<test::RunResult> results(8);
  std::vector<std::thread> runs;
  for (size_t i = 0; i < results.size(); ++i) {
    // i is captured by value because the loop changes it while the threads run.
    runs.emplace_back([&, i] {
      results[i] = run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/x",
                                            "/n" + std::to_string(i + 1)});
    });
  }
  for (auto& t : runs) t.join();
  for (const auto& r : results) EXPECT_EQ(r.exit_code, 0);
  // The same size as after a single run, so the file was neither cut short nor written twice over.
  EXPECT_EQ(read_file(dir.file("velmor.cfg")).size(), 2434u);
}

TEST(RunProgramTest, ConsoleTextFollowsTheLocaleOnATerminalAndOffIt) {
  test::BbsDir dir;
  const std::vector<std::string> args{"I", "maint", "USER.BBS", "./"};
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    auto shown = [&](const char* locale) {
      // LC_ALL overrides the other locale variables, so the settings of the machine running the
      // test do not matter.
      std::vector<std::string> env{std::string("LC_ALL=") + locale};
      return terminal ? test::run_program_on_terminal(dir.path(), args, env).out
                      : run_program(dir.path(), args, env).out;
    };
    std::string utf8 = shown("C.UTF-8");
    EXPECT_NE(utf8.find("\u25A0 Information          ... Ok.\n"), std::string::npos) << utf8;
    // The byte FE cannot occur in valid UTF-8, so finding one would mean that a character was left
    // unconverted.
    EXPECT_EQ(utf8.find('\xFE'), std::string::npos);
    // In the C locale the program's own bytes come out unconverted, on a terminal as in a pipe.
    std::string raw = shown("C");
    EXPECT_NE(raw.find("\xFE Information          ... Ok.\n"), std::string::npos) << raw;
  }
}

}  // namespace
}  // namespace velmor
