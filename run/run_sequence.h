// The program's run: the command line, the banner, the log, the run lock,
// the settings, the intake and the reports in their fixed order, and the
// settings written back at the end.
#ifndef VELMOR_RUN_RUN_SEQUENCE_H_
#define VELMOR_RUN_RUN_SEQUENCE_H_

namespace velmor {

// Runs the program; returns the exit code.
int run_velmor(int argc, char** argv);

}  // namespace velmor

#endif  // VELMOR_RUN_RUN_SEQUENCE_H_
