// The command line: four arguments (report letters, the last-user file or
// "maint", the user files, the report folder) and switches after them, or
// one of --help, -h, --version and the classic "/?". Everything is checked
// before anything runs: a letter or switch that is not known, a value that
// is no number or out of range, or too few arguments is a command-line
// error, named on standard error with exit code 2. With the four arguments
// there, the run still keeps its node's call first (see keep_call.h).
#ifndef VELMOR_RUN_COMMAND_LINE_H_
#define VELMOR_RUN_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace velmor {

struct Switches {
  std::string log_file;  // empty: no log
  int log_level = 5;
  int node = 0;  // 0: a single-node system
  int baud = 0;
  int wait_count = 60;
  bool screen = true;
};

enum class CommandKind {
  kRun,
  kShowHelp,      // --help, -h
  kShowVersion,   // --version
  kClassicUsage,  // a first argument holding "?", with fewer than four
  kError,         // `error` says what is wrong
};

struct Command {
  CommandKind kind = CommandKind::kError;
  std::string error;                  // kError: too few arguments
  std::vector<std::string> errors;    // kRun: what is wrong; the run only keeps its call
  std::vector<std::string> warnings;  // kRun: a bad /b, taken as speed 0
  bool node_known = true;             // false: /n is wrong and the last-user file's
                                      // name gives no node
  std::string letters;  // lower case, as given otherwise
  std::string last_user;
  std::string user_files;
  std::string report_dir;
  Switches switches;

  bool has(const char* what) const { return letters.find(what) != std::string::npos; }
  // Whether the letters ask for any report (and so for the report folder).
  bool writes_reports() const;
};

// `args` holds the program name first, as argv does.
Command parse_command_line(const std::vector<std::string>& args);

// The full usage of --help, and the classic usage text of "/?".
extern const char* const kHelpText;
extern const char* const kClassicUsageText;

}  // namespace velmor

#endif  // VELMOR_RUN_COMMAND_LINE_H_
