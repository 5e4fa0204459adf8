// What a run could not do. An error is said on standard error whether or
// not screen output is on, logged at a level the default log keeps, and
// remembered, so that the exit code tells the batch file what happened.
#ifndef VELMOR_BASE_RUN_ERRORS_H_
#define VELMOR_BASE_RUN_ERRORS_H_

namespace velmor {

// The exit codes of a run, listed in velmor(1).
inline constexpr int kExitOk = 0;              // everything asked for was done
inline constexpr int kExitCouldNotRun = 1;     // nothing useful could be done
inline constexpr int kExitUsage = 2;           // the command line is wrong
inline constexpr int kExitDoneWithErrors = 3;  // the run went on, but something failed

// Logs the line "!" + text and writes "! " + text and a line end to
// standard error; the run then ends with kExitDoneWithErrors at least.
void run_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a condition that leaves nothing useful to do: the run ends
// with kExitCouldNotRun.
void run_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For errors that the log already holds in a form of their own (a piece of
// a report's line): only standard error and the exit code.
void note_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// kExitOk, or the worst outcome noted so far.
int run_exit_code();

// Forgets what was noted (tests; each run is a process of its own).
void run_errors_reset();

}  // namespace velmor

#endif  // VELMOR_BASE_RUN_ERRORS_H_
