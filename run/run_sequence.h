// The program's run: the command line, the banner, the log, the run lock,
// the settings, the intake and the reports in their fixed order, and the
// settings written back at the end.
#ifndef VELMOR_RUN_RUN_SEQUENCE_H_
#define VELMOR_RUN_RUN_SEQUENCE_H_

#include <string>
#include <vector>

namespace velmor {

struct Switches {
  std::string log_file;  // empty: no log
  int log_level = 5;
  int node = 0;
  int baud = 0;
  int wait_count = 60;
  bool screen = true;
};

// Reads the switches from the fifth argument on (args[0] is the program).
Switches parse_switches(const std::vector<std::string>& args);

// Leading decimal digits with an optional sign; anything else gives 0.
int parse_number(const std::string& text);

// Runs the program; returns the exit code.
int run_velmor(int argc, char** argv);

}  // namespace velmor

#endif  // VELMOR_RUN_RUN_SEQUENCE_H_
