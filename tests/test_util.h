// Shared test helpers: a scoped temporary directory, working inside it, file
// contents, and running the built program.
#ifndef VELMOR_TESTS_TEST_UTIL_H_
#define VELMOR_TESTS_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "output/display_writer.h"
#include "platform/file.h"

namespace velmor::test {

// A fresh directory under $TMPDIR, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A BBS's folder for a run of the program: a fresh directory holding a
// control file that sets nothing, so that the run has settings to make (a
// folder with neither settings nor a control file runs nothing).
class BbsDir : public ScopedTempDir {
 public:
  BbsDir();
};

// Makes a directory the working directory for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

std::string read_file(const std::string& path);
// Removes everything in `dir` but the names given.
void remove_all_but(const std::string& dir, const std::vector<std::string>& keep);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// Sets a file's last-write time (seconds since the epoch).
void set_mtime(const std::string& path, int64_t seconds);

// Each line of an activity log as its mark followed by its text (the head
// of date, time and tag taken out); empty lines stay empty.
std::vector<std::string> log_messages(const std::string& log);

// What the display writer makes of `write`'s calls, packed, on a scratch
// file at `scratch`.
template <typename F>
std::string written(const std::string& scratch, F&& write);

// Clears the process-wide state that a run leaves: settings, log, screen
// switch, console modes, the test clock, the store's connection, the mode
// of new files.
void reset_process_state();

// Standard output and standard error both into one file for its lifetime,
// in the order they are written.
class ConsoleToFile {
 public:
  explicit ConsoleToFile(const std::string& path);
  ~ConsoleToFile();
  ConsoleToFile(const ConsoleToFile&) = delete;
  ConsoleToFile& operator=(const ConsoleToFile&) = delete;

 private:
  int fd_, saved_out_, saved_err_;
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built program in `cwd` with the arguments (not the program name)
// and extra environment entries ("NAME=value"); standard input is empty.
// The locale is C unless `env` sets LC_ALL: console text comes as the CP437
// bytes the program writes.
RunResult run_program(const std::string& cwd, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// Like run_program, on a pseudo-terminal that passes the bytes as they are
// written (no \r added before \n); `out` is what it got from both streams.
RunResult run_program_on_terminal(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {});

struct RunOptions {
  // 0 or more caps the size of every file the program writes
  // (RLIMIT_FSIZE), as a full disk or a quota would.
  int64_t file_limit = -1;
  // Environment entries added or replaced ("TZ=America/New_York").
  std::vector<std::string> env;
  // Run as the user nobody when the tests run as root, for whom no file is
  // read-only: the folder and what the run needs must then be open to all.
  bool unprivileged = false;
  // Above 0: the run is ended after so many seconds (exit code 124), so that
  // a hang is a failure and not a test that never ends.
  int time_limit = 0;
};

// Like run_program, under faketime at the given moment ("2026-12-16
// 10:00:00"), with file times kept real. Skips nothing: faketime must exist.
// With a time limit, a run still going after that many seconds is stopped
// and gives exit code 124, as timeout(1) does.
RunResult run_program_at(const std::string& when, const std::string& cwd,
                         const std::vector<std::string>& args, const RunOptions& options = {});

// Starts the built program in `cwd` without waiting for it, its clock set
// to `when` by faketime's library loaded directly (so that the process is
// the program itself and a signal reaches it), running `speed` times as
// fast; output goes nowhere. `env` adds variables, or replaces those of the
// same name (LD_PRELOAD with faketime's library and another). Returns the
// process id, or -1 when faketime's library cannot be found.
int start_program_at(const std::string& when, const std::string& cwd,
                     const std::vector<std::string>& args, int speed = 1,
                     const std::vector<std::string>& env = {});
// The path of faketime's library, empty when it cannot be found.
std::string faketime_library();
// Waits for a process started so; its exit code, or -1 when a signal ended
// it (faketime's leftovers of a killed process are then removed).
int wait_program(int pid);

// The environment of this process with the entries of `extra` ("NAME=value")
// in place of any of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra);
// The extra entries of a run under faketime: file times real, zone UTC, and
// a sanitizer runtime that accepts faketime's library loaded first.
std::vector<std::string> faketime_env();

// The path of the built program and of the source tree.
std::string program_path();
std::string source_dir();

template <typename F>
std::string written(const std::string& scratch, F&& write) {
  auto file = open_file(scratch, OpenMode::kCreateWrite, Share::kDenyNone);
  if (!file || !disp_open(&*file)) return {};
  write();
  disp_pack_line();
  std::string out = disp_output();
  disp_close();
  return out;
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_TEST_UTIL_H_
