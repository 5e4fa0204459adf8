#include "run/run_sequence.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "base/version.h"
#include "config/control_file.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "intake/intake.h"
#include "intake/keep_call.h"
#include "platform/any_case.h"
#include "platform/console.h"
#include "platform/file.h"
#include "store/store.h"
#include "reports/callers_report.h"
#include "reports/info_report.h"
#include "reports/node_report.h"
#include "reports/usage_graphs.h"
#include "reports/usage_table.h"
#include "reports/stats_json.h"
#include "reports/user_scan.h"
#include "run/command_line.h"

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
  close_store();
  long elapsed = stamp_elapsed(start);
  screen_printf("\n- Elapsed Time : %ld seconds.\n", elapsed);
  log_line("-Elapsed Time : %ld seconds.", elapsed);
  log_end_run(kProgramName, exit_code);
  log_close();
  return exit_code;
}

// What nothing useful can be done without, said at once rather than after
// waiting for a lock that is not the problem: the report folder (when
// reports are asked for), and settings or a control file to make them from.
bool ready_to_run(const Command& cmd) {
  if (cmd.writes_reports() && !is_directory(cmd.report_dir)) {
    run_fatal(file_exists(cmd.report_dir) ? "Report folder [%s] is not a folder."
                                          : "Report folder [%s] does not exist.",
              cmd.report_dir.c_str());
    return false;
  }
  if (!file_exists(kSettingsFileName) && !file_exists(kControlFileName)) {
    char buf[4096];
    run_fatal("No settings file %s and no control file %s in %s: nothing to run on.",
              kSettingsFileName, kControlFileName, ::getcwd(buf, sizeof buf) ? buf : ".");
    return false;
  }
  return true;
}

// Where a refused run left its call.
void say_call_kept(const KeptLast& own) {
  if (own.outcome != Keep::kKept && own.outcome != Keep::kAlreadyKept) return;
  MaxUser caller;
  decode_max_user(own.call.record.data(), caller);
  log_line("?The call of %s on node %d is kept [%s]; the next run that can takes it in.",
           caller.name, own.call.node, kStoreFile);
}

int refused(const Stamp& start, const KeptLast& own) {
  say_call_kept(own);
  return finish_run(start, run_exit_code());
}

// The reports asked for, in their fixed order. The JSON (letter J) shows
// what the display files show: the same scan of the user files, the same
// reading of the usage files. The statistics' averages are taken over the
// days up to `this_run`.
void write_reports(const Command& cmd, const Stamp& this_run) {
  const std::string& report_dir = cmd.report_dir;
  UsersRead read;
  if (cmd.has("r") || cmd.has("j")) read = read_users_for_reports(cmd.user_files);
  const UserScan* users = read.scan.get();
  if (users) {
    if (cmd.has("r")) {
      write_user_reports(*users, report_dir, this_run);
    } else {
      keep_stats_baseline(users->totals);
    }
  } else if (read.none_yet && cmd.has("r")) {
    write_no_user_reports(report_dir);
  }
  if (cmd.has("a")) write_callers_report(report_dir, "lastcall.dat", 20);
  if (cmd.has("t")) write_callers_report(report_dir, "velmor.dat", 6);
  if (cmd.has("y")) write_callers_report(report_dir, "velmor2.dat", 19);
  // Nothing writes the usage files past the intake: the graphs, the node
  // report and the JSON can share one reading of them.
  UsageFilesKept usage_files_kept;
  if (cmd.has("u")) write_usage_graphs(report_dir, false, cmd.has("u+"));
  if (cmd.has("o")) write_usage_graphs(report_dir, true, cmd.has("o+"));
  if (cmd.has("n")) write_node_report(report_dir);
  if (cmd.has("i")) write_info_report(report_dir);
  if (cmd.has("j")) write_stats_json(report_dir, users, this_run);
}

// What holds callers' names (the store, the lists, the usage files, the
// settings, the log) is made as private as the BBS's user file: read and
// written by its owner, and by the group and others only as far as the
// user file (the first named) lets them; 0600 without one.
int names_file_mode(const std::string& user_files) {
  std::string first = user_files.substr(0, user_files.find(';'));
  if (auto other = find_in_other_case(first)) first = *other;
  int mode = first.empty() ? -1 : file_mode(first);
  return 0600 | (mode < 0 ? 0 : mode & 066);
}

// Help, the version, the classic usage screen or a command line that is
// no run at all: said, and nothing else is done.
int answer_without_running(const Command& cmd) {
  switch (cmd.kind) {
    case CommandKind::kShowHelp:
      console_write(Stream::kOut, kHelpText);
      return kExitOk;
    case CommandKind::kShowVersion:
      console_write(Stream::kOut, version_line("velmor"));
      return kExitOk;
    case CommandKind::kClassicUsage:
      print_banner();
      screen_text(kClassicUsageText);
      return kExitOk;
    case CommandKind::kError:
    case CommandKind::kRun: break;
  }
  console_write(Stream::kErr, "velmor: " + cmd.error + "\nTry 'velmor --help'.\n");
  return kExitUsage;
}

// The command line's mistakes, after the call was kept where it could be.
void say_command_line_errors(const Command& cmd, const KeptLast& own) {
  for (const std::string& error : cmd.errors) {
    log_line("!Command line: %s.", error.c_str());
    console_write(Stream::kErr, "velmor: " + error + "\n");
  }
  console_write(Stream::kErr, "Try 'velmor --help'.\n");
  // A nightly run has no call to keep: only what is wrong is said.
  if (!cmd.node_known && !cmd.last_user.empty() && !is_maint_word(cmd.last_user))
    run_error("No node to keep the call of [%s] under: /n is wrong and the file's name gives "
              "none; the call is not kept.",
              cmd.last_user.c_str());
  say_call_kept(own);
  screen_output = false;  // all of it was said on standard error
}

}  // namespace

int run_velmor(int argc, char** argv) {
  OutputHeld output_held;
  Command cmd = parse_command_line(std::vector<std::string>(argv, argv + argc));
  if (cmd.kind != CommandKind::kRun) return answer_without_running(cmd);

  const Switches& sw = cmd.switches;
  screen_output = sw.screen;
  set_new_file_mode(names_file_mode(cmd.user_files));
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

  // The call first: nothing that may refuse the run comes before it.
  KeptLast own;
  if (cmd.node_known && !cmd.last_user.empty())
    own = keep_last_caller(cmd.last_user, node, sw.baud, cmd.has("l"));
  if (!cmd.errors.empty()) {
    say_command_line_errors(cmd, own);
    return finish_run(start, kExitUsage);
  }
  if (screen_output) print_banner();
  for (const std::string& warning : cmd.warnings) {
    log_line("?Command line: %s.", warning.c_str());
    screen_printf("? %s.\n", warning.c_str());
  }
  if (!ready_to_run(cmd)) return refused(start, own);

  RunLock lock = take_run_lock(sw.wait_count);
  if (!lock.file) return refused(start, own);
  if (!settings_load(executable_path(argv[0]), *lock.file, lock.created, cmd.has("c"))) {
    // Nothing was written: a settings file made by this run goes again, so
    // that the next run does not take it for a damaged one.
    if (lock.created) remove_file(kSettingsFileName);
    return refused(start, own);
  }

  if (take_calls_in(own, cmd.user_files).stop) {
    // The store could not be read or written: the files and the settings
    // stay as they were.
    return finish_run(start, run_exit_code());
  }
  if (cmd.has("s")) sort_callers_file(kTodayFile);
  write_reports(cmd, stamp_now());

  // Not back for a clock a little behind (an NTP correction across
  // midnight would say the new day twice); far behind, the run has said so,
  // and the next run compares with the clock as it is now.
  Stamp now = stamp_now();
  Stamp& lastrun = settings().lastrun;
  int64_t behind = (int64_t{lastrun.day} - now.day) * 86400 + lastrun.secs - now.secs;
  if (behind <= 0 || behind > 3600) lastrun = now;
  settings_save(*lock.file);
  return finish_run(start, run_exit_code());
}

}  // namespace velmor
