#include "run/run_sequence.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "callers/caller_list.h"
#include "callers/intake.h"
#include "callers/node_report.h"
#include "callers/usage_file.h"
#include "callers/usage_graphs.h"
#include "callers/usage_table.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "output/info_report.h"
#include "platform/console.h"
#include "platform/file.h"
#include "reports/callers_report.h"
#include "reports/user_scan.h"
#include "run/activity_log.h"
#include "run/clock.h"
#include "run/run_errors.h"
#include "run/run_lock.h"
#include "run/screen.h"
#include "run/version.h"

namespace velmor {
namespace {

void print_banner() {
  // Built with append: GCC 12 at -O3 warns (-Wrestrict) on chains of
  // operator+ over literals.
  std::string box = "\n\xDA\xC4 Velmor/2 v" VELMOR_VERSION " ";
  box.append(56 - (box.size() - 1), '\xC4');
  box.append("\xBF\n\xB3").append(55, ' ').append("\xB3\n");
  const char* credits[3] = {"Maximus BBS statistics and display file reports",
                            "Velmor for Linux, free software",
                            "Statistics, callers, usage and top user lists"};
  for (const char* credit : credits) {
    size_t len = std::strlen(credit);
    size_t left = (55 - len) / 2;
    box.append("\xB3").append(left, ' ').append(credit).append(55 - len - left, ' ').append("\xB3\n");
  }
  box.append("\xC0").append(55, '\xC4').append("\xD9\n\n");
  screen_text(box);
}

constexpr const char* kUsageText =
    "\xFE Usage:\n"
    "\xFE VELMOR.EXE <Rep> <Last> <User{;...}> <Misc\\> <Switches>\n"
    "\n"
    "  <Rep>  = R  Top Reports.              L  Local node, (Do not record usage)\n"
    "           U  Usage Reports.            T  Today's Callers.\n"
    "           O  Node Usage Reports.       Y  Yesterday's Callers.\n"
    "           I  Information.              A  Last n Callers.\n"
    "           S  Sort Today's Callers.     C  ReRead Configuration.\n"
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
    "  /x     = Disable screen output.\n"
    "\n";

void print_build_note() {
  // __DATE__ pads the day with a blank ("Mar  9 1995"); the note shows it
  // with two digits.
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  screen_text("- Compiled on " + date + " at " __TIME__ ".\n");
  screen_text("\n");
  screen_text("- For help on options & switches use /?\n");
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A run holds its console output and its log for as long as it lasts.
class OutputHeld {
 public:
  OutputHeld() {
    console_hold(true);
    log_hold(true);
  }
  ~OutputHeld() {
    log_hold(false);
    console_hold(false);
  }
  OutputHeld(const OutputHeld&) = delete;
  OutputHeld& operator=(const OutputHeld&) = delete;
};

// The elapsed time and the end line; returns the exit code.
int finish_run(const Stamp& start, int exit_code) {
  long elapsed = stamp_elapsed(start);
  screen_printf("\n- Elapsed Time : %ld seconds.\n", elapsed);
  log_line("-Elapsed Time : %ld seconds.", elapsed);
  log_end_run(kProgramName, exit_code);
  log_close();
  return exit_code;
}

}  // namespace

int parse_number(const std::string& text) {
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

Switches parse_switches(const std::vector<std::string>& args) {
  Switches sw;
  for (size_t i = 5; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    std::string value = arg.substr(2);
    switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
      case 'n': sw.node = parse_number(value); break;
      case 'b': sw.baud = parse_number(value); break;
      case 'f': sw.log_file = value; break;
      case 'l': sw.log_level = parse_number(value); break;
      case 't': sw.wait_count = parse_number(value); break;
      case 'x': sw.screen = false; break;
      default: break;
    }
  }
  return sw;
}

int run_velmor(int argc, char** argv) {
  OutputHeld output_held;
  std::vector<std::string> args(argv, argv + argc);
  Switches sw = parse_switches(args);
  screen_output = sw.screen;
  int positional = argc - 1;
  if (screen_output || positional < 4) print_banner();
  if (positional < 4) {
    if (positional >= 1 && args[1].find('?') != std::string::npos) {
      screen_text(kUsageText);
    } else {
      print_build_note();
    }
    return 0;
  }

  if (!sw.log_file.empty()) log_open(sw.log_file, kLogTag, sw.log_level, kLogMarks);
  Stamp start = stamp_now();
  log_begin_run(kProgramName, kVersion);
  int node = sw.node;
  if (node == 0) {
    log_more("+ (task=Single)");
    node = 1;
  } else {
    log_more("+ (task=%d)", node);
  }

  int exit_code = 0;
  RunLock lock = take_run_lock(sw.wait_count);
  if (lock.file) {
    std::string letters = lower(args[1]);
    auto has = [&](const char* what) { return letters.find(what) != std::string::npos; };
    const std::string& report_dir = args[4];
    settings_load(executable_path(args[0]), *lock.file, lock.created, has("c"));

    // The statistics period ends where the previous run ended, whatever
    // this run's roll-over writes meanwhile.
    const Stamp previous_run = settings().lastrun;
    IntakeResult intake = take_last_caller(args[2], node, sw.baud, !has("l"));
    if (intake.stop) {
      // A call is half stored: nothing may change until a run finishes it.
      lock.file.reset();
      return finish_run(start, run_exit_code());
    }
    if (intake.out_of_order || has("s")) sort_callers_file("velmor.dat");
    if (has("r")) scan_user_files(args[3], report_dir, previous_run);
    if (has("a")) write_callers_report(report_dir, "lastcall.dat", 20);
    if (has("t")) write_callers_report(report_dir, "velmor.dat", 6);
    if (has("y")) write_callers_report(report_dir, "velmor2.dat", 19);
    {
      // Nothing writes the usage files past the intake: the graphs and the
      // node report can share one reading of them.
      UsageFilesKept usage_files_kept;
      if (has("u")) write_usage_graphs(report_dir, false, has("u+"));
      if (has("o")) write_usage_graphs(report_dir, true, has("o+"));
      if (has("n")) write_node_report(report_dir);
    }
    if (has("i")) write_info_report(report_dir);

    stamp_now(settings().lastrun);
    settings_save(*lock.file);
  } else {
    log_line("!Error opening config file %s", kSettingsFileName);
    exit_code = kExitCouldNotRun;
  }
  if (exit_code == kExitOk) exit_code = run_exit_code();
  return finish_run(start, exit_code);
}

}  // namespace velmor
