#include "tests/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "formats/usage_file.h"
#include "intake/intake.h"
#include "platform/console.h"
#include "store/store.h"

// Declared outside the namespace so that it names the C library's own variable.
extern char** environ;

namespace velmor::test {

// mkdtemp fills in the X's in place, so it needs a writable buffer ending in a null byte. An empty
// TMPDIR counts as unset.
ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velmor_test.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// The error_code form keeps a failed removal from throwing out of the destructor, which would end
// the test process.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The working directory belongs to the whole process, so it changes for other threads too, and
// nested objects must end in reverse order. A folder that cannot be entered throws and leaves the
// directory as it was.
ScopedCwd::ScopedCwd(const std::string& dir) {
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

BbsDir::BbsDir() { write_file(file("velmor.ctl"), ""); }

void remove_all_but(const std::string& dir, const std::vector<std::string>& keep) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end())
      std::filesystem::remove_all(entry.path());
  }
}

// A file that cannot be opened reads as an empty string, just like an empty file; exists() tells
// the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void set_mtime(const std::string& path, int64_t seconds) {
  // utimensat takes the access time first and the write time second; both get the same whole
  // second.
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The 23 characters of the head include the mark, so the text starts at index 23: "+ 16 Dec
// 12:00:00 VLM  Begin" becomes "+Begin". Lines no longer than the head are kept whole.
std::vector<std::string> log_messages(const std::string& log) {
  constexpr size_t kHead = 23;  // "%c %02d %s %02d:%02d:%02d VLM  " less the mark
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    // A last line without its line end is still taken, and a log that ends in one adds no empty
    // entry.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    out.push_back(line.size() > kHead ? line.substr(0, 1) + line.substr(kHead) : line);
    start = end + 2;
  }
  return out;
}

void reset_process_state() {
  settings() = Settings{};
  log_hold(false);
  log_close();
  console_hold(false);
  console_set_mode(Stream::kOut, {});
  console_set_mode(Stream::kErr, {});
  screen_output = false;
  set_clock_source(nullptr);
  run_errors_reset();
  close_store();
  set_new_file_mode(kReadableFileMode);
}

// Both streams become duplicates of one descriptor and share its file position, which keeps their
// output in order. The originals must be duplicated first, because dup2 closes what 1 and 2
// referred to.
ConsoleToFile::ConsoleToFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  saved_out_ = ::dup(1);
  saved_err_ = ::dup(2);
  ::dup2(fd_, 1);
  ::dup2(fd_, 2);
}

ConsoleToFile::~ConsoleToFile() {
  ::dup2(saved_out_, 1);
  ::dup2(saved_err_, 2);
  ::close(saved_out_);
  ::close(saved_err_);
  ::close(fd_);
}

// Names are compared whole, up to the equals sign: "TZ=UTC" displaces an inherited TZ but leaves
// TZDIR alone.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || name_of(x) == name_of(*e);
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<std::string> faketime_env() {
  // faketime preloads its library ahead of a sanitizer runtime, which the
  // runtime refuses unless told otherwise. The allocator's first use of a
  // size class reads the clock when it may give memory back to the system;
  // faketime, not yet set up, looks up the real clock and allocates, and the
  // allocator waits on itself for ever. Not giving memory back avoids it.
  std::string asan =
      "ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1";
  // The inherited options are carried over because this entry will replace them in
  // environment_with. They come last, so they win where an option is repeated.
  if (const char* options = std::getenv("ASAN_OPTIONS"); options && *options)
    asan += std::string(":") + options;
  return {"NO_FAKE_STAT=1", "TZ=UTC", asan};
}

std::string program_path() { return VELMOR_BIN; }
std::string source_dir() { return VELMOR_SOURCE_DIR; }

namespace {

// A killed process leaves faketime's shared memory and semaphore behind; a
// later process given the same number would fail to make its own.
void remove_faketime_leftovers(int pid) {
  std::string id = std::to_string(pid);
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

// Looks only at the entries a test passes. An LC_ALL inherited from the shell is not seen here,
// and environment_with later replaces it with C.
std::vector<std::string> in_c_locale(std::vector<std::string> env) {
  for (const auto& e : env)
    if (e.rfind("LC_ALL=", 0) == 0) return env;
  env.insert(env.begin(), "LC_ALL=C");
  return env;
}

// Exit codes from the child's setup are 127 when the folder cannot be entered or the command
// cannot be started, and 126 when root's rights cannot be dropped. execvpe searches PATH, which
// "timeout" and "faketime" rely on.
RunResult run_argv(const std::string& cwd, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env_extra, int64_t file_limit = -1,
                   bool unprivileged = false) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = environment_with(env_extra);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // A limit of 0 is a real limit; only negative values mean none. The ignored signal stays
    // ignored across exec, so a write past the limit fails with an error instead of killing the
    // program. Pipes are not subject to the limit, so captured output is unaffected.
    if (file_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(file_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
      // From the start: faketime's library sizes its shared memory before
      // the program's main can say that it handles the limit.
      signal(SIGXFSZ, SIG_IGN);
    }
    // The user must change last: once root is given up, the groups can no longer be changed.
    if (unprivileged && geteuid() == 0) {
      constexpr gid_t kNogroup = 65534;
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so their text is not written twice.
    _exit(127);
  }
  // The parent's write ends must go, or the reads below would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  // Both pipes are drained together; reading one to its end first could hang once the program
  // fills the other and blocks.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only POLLHUP; the read then returns 0 and retires it. The
      // descriptor set to -1 makes poll skip that entry.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!WIFEXITED(status)) remove_faketime_leftovers(pid);
  return result;
}

}  // namespace

RunResult run_program(const std::string& cwd, const std::vector<std::string>& args,
                      const std::vector<std::string>& env) {
  std::vector<std::string> argv{program_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_argv(cwd, argv, in_c_locale(env));
}

namespace {

// The built program with its arguments and a whole environment, made ready
// before a fork for the child to start.
class ProgramExec {
 public:
  // The pointers refer to characters inside the stored strings, so they are taken only once both
  // vectors are complete. Copying is deleted because a copy would point into the original's
  // strings.
  ProgramExec(const std::vector<std::string>& args, std::vector<std::string> env)
      : argv_{program_path()}, env_(std::move(env)) {
    argv_.insert(argv_.end(), args.begin(), args.end());
    for (auto& a : argv_) argp_.push_back(a.data());
    argp_.push_back(nullptr);
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  ProgramExec(const ProgramExec&) = delete;
  ProgramExec& operator=(const ProgramExec&) = delete;
  [[noreturn]] void exec() {
    // execve does not search PATH, and a relative program path would be resolved from the folder
    // the child has just entered.
    execve(argp_[0], argp_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> argv_, env_;
  std::vector<char*> argp_, envp_;
};

}  // namespace

RunResult run_program_on_terminal(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  ProgramExec program(args, environment_with(in_c_locale(env)));
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    struct termios mode;
    if (tcgetattr(1, &mode) == 0) {
      // Switched off in the child before exec, so that the program's first byte already passes
      // unchanged.
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(1, TCSANOW, &mode);
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    program.exec();
  }
  RunResult result;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has ended
    result.out.append(buf, static_cast<size_t>(n));
  }
  close(master);
  // Waiting comes after the reading, since a program blocked on a full terminal buffer would never
  // end.
  result.exit_code = wait_program(pid);
  return result;
}

// The first readable path wins. Without one, start_program_at gives up, while run_program_at falls
// back on the faketime command.
std::string faketime_library() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1",
                           "/usr/local/lib/faketime/libfaketime.so.1"})
    if (access(path, R_OK) == 0) return path;
  return "";
}

int start_program_at(const std::string& when, const std::string& cwd,
                     const std::vector<std::string>& args, int speed,
                     const std::vector<std::string>& env) {
  static const std::string library = faketime_library();
  if (library.empty()) return -1;
  std::vector<std::string> extra = faketime_env();
  extra.push_back("LD_PRELOAD=" + library);
  extra.push_back("FAKETIME=@" + when + (speed > 1 ? " x" + std::to_string(speed) : ""));
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (const std::string& e : env) {
    auto same = std::find_if(extra.begin(), extra.end(),
                             [&](const std::string& x) { return name_of(x) == name_of(e); });
    if (same != extra.end()) {
      *same = e;
    } else {
      extra.push_back(e);
    }
  }
  ProgramExec program(args, environment_with(extra));
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    program.exec();
  }
  return pid;
}

// Call it once per process, and not with the -1 of a failed start, which waitpid takes to mean any
// child.
int wait_program(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  remove_faketime_leftovers(pid);
  return -1;
}

RunResult run_program_at(const std::string& when, const std::string& cwd,
                         const std::vector<std::string>& args, const RunOptions& options) {
  // The library is preloaded directly rather than through the faketime
  // command, whose per-process semaphores, left behind by killed runs, make
  // a later run with the same process number fail.
  static const std::string library = faketime_library();
  std::vector<std::string> argv{program_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = faketime_env();
  if (library.empty()) {
    argv.insert(argv.begin(), {"faketime", when});
  } else {
    env.push_back("LD_PRELOAD=" + library);
    env.push_back("FAKETIME=@" + when);
  }
  // An entry from the options replaces the default of the same name: "TZ=America/New_York" removes
  // "TZ=UTC". An ASAN_OPTIONS given here likewise replaces the whole default value.
  for (const auto& e : options.env) {
    std::string name = e.substr(0, e.find('='));
    std::erase_if(env, [&](const std::string& x) { return x.substr(0, x.find('=')) == name; });
    env.push_back(e);
  }
  // Inserted last so that timeout is outermost: a limit of 30 gives "timeout --kill-after=5 30"
  // and then the rest of the command. A program that outlives the first signal is killed five
  // seconds later.
  if (options.time_limit > 0)
    argv.insert(argv.begin(), {"timeout", "--kill-after=5", std::to_string(options.time_limit)});
  return run_argv(cwd, argv, in_c_locale(env), options.file_limit, options.unprivileged);
}

}  // namespace velmor::test
