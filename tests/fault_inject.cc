// A library the whole-program tests preload into the program to fail one
// step of a run, or to cut the power there. The steps are the writes,
// renames and flushes of files (standard output and error, and the file
// named by VELMOR_FAULT_SKIP, are left out), counted from 1 in the order the
// program makes them:
//
//   VELMOR_FAULT_LIST=path    appends "<n> <step> <file>" for every step
//   VELMOR_FAULT_AT=n         the step to fault
//   VELMOR_FAULT_MODE=fail    the step fails with EIO and the run goes on
//   VELMOR_FAULT_MODE=cut     the power goes at the step: every file keeps
//                             only what was flushed to it (a file written
//                             since its last flush goes back to what it held
//                             then; a file made since, to nothing), and the
//                             process dies
//   VELMOR_FAULT_EIO_OPEN=s   every open of a path ending in s fails with EIO;
//                             s,t,... names several endings
//
// A rename or a removal counts as on the disk once it is done: a journaling
// file system keeps names in the order they were changed, and a flush of a
// file or folder commits them all.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using RenameFn = int (*)(const char*, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using SyncFn = int (*)(int);
using TruncateFn = int (*)(int, off_t);
using CloseFn = int (*)(int);
using UnlinkFn = int (*)(const char*);

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

constexpr int kMaxFds = 4096;
constexpr int kMaxSnapshots = 1024;
constexpr size_t kPathMax = 4096;

// The path each open descriptor was opened by.
char* fd_paths[kMaxFds];

// What a file held when it was last flushed, for the files written since.
struct Snapshot {
  bool used;
  dev_t dev;
  ino_t ino;
  char path[kPathMax];  // where the file is now
  char* bytes;
  size_t size;
};
Snapshot snapshots[kMaxSnapshots];

long steps = 0;

long fault_at() {
  static long at = [] {
    const char* v = getenv("VELMOR_FAULT_AT");
    return v ? atol(v) : -1;
  }();
  return at;
}

bool cut_mode() {
  const char* v = getenv("VELMOR_FAULT_MODE");
  return v && strcmp(v, "cut") == 0;
}

bool ends_with(const char* s, const char* end) {
  size_t a = strlen(s), b = strlen(end);
  return b > 0 && a >= b && strcmp(s + a - b, end) == 0;
}

// Whether `s` ends in one of the comma-separated `ends`.
bool ends_with_any(const char* s, const char* ends) {
  for (const char* at = ends;;) {
    const char* comma = strchr(at, ',');
    size_t n = comma ? static_cast<size_t>(comma - at) : strlen(at);
    size_t a = strlen(s);
    if (n > 0 && a >= n && strncmp(s + a - n, at, n) == 0) return true;
    if (!comma) return false;
    at = comma + 1;
  }
}

bool skipped(const char* path) {
  const char* skip = getenv("VELMOR_FAULT_SKIP");
  return skip && ends_with(path, skip);
}

Snapshot* snapshot_of(dev_t dev, ino_t ino) {
  for (Snapshot& s : snapshots)
    if (s.used && s.dev == dev && s.ino == ino) return &s;
  return nullptr;
}

// Descriptors of their own (plus one) for reading files the program opened
// write-only, closed with the program's.
int readers[kMaxFds];

// A descriptor to read the file of `fd` through: its own when it reads.
// Closing another descriptor of a file drops every POSIX lock the process
// holds on it, and SQLite's locks keep runs at once apart; so another is
// made only for a write-only one, and closed only with it.
int reader_of(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) return fd;
  if (readers[fd] == 0) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    readers[fd] = real<OpenFn>("open")(self, O_RDONLY | O_CLOEXEC) + 1;
  }
  return readers[fd] - 1;
}

// Before the first change to a file since its last flush: what it holds.
void keep_snapshot(int fd) {
  if (fd < 0 || fd >= kMaxFds || !fd_paths[fd] || skipped(fd_paths[fd])) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || snapshot_of(st.st_dev, st.st_ino)) return;
  for (Snapshot& s : snapshots) {
    if (s.used) continue;
    s.used = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    snprintf(s.path, sizeof s.path, "%s", fd_paths[fd]);
    s.size = 0;
    s.bytes = static_cast<char*>(malloc(static_cast<size_t>(st.st_size) + 1));
    int reader = reader_of(fd);
    if (reader >= 0) {
      ssize_t got = pread(reader, s.bytes, static_cast<size_t>(st.st_size), 0);
      s.size = got > 0 ? static_cast<size_t>(got) : 0;
    }
    return;
  }
}

void drop_snapshot(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  if (Snapshot* s = snapshot_of(st.st_dev, st.st_ino)) {
    free(s->bytes);
    s->used = false;
  }
}

// A rename moves a snapshot's file to its new name; one renamed over is
// gone, and what it held no longer matters.
void follow_rename(const char* from, const char* to) {
  for (Snapshot& s : snapshots) {
    if (!s.used) continue;
    if (strcmp(s.path, to) == 0) s.path[0] = '\0';
  }
  for (Snapshot& s : snapshots) {
    if (s.used && strcmp(s.path, from) == 0) snprintf(s.path, sizeof s.path, "%s", to);
  }
}

// Every file goes back to what was flushed to it; then the process dies.
[[noreturn]] void cut_power() {
  auto open_fn = real<OpenFn>("open");
  auto write_fn = real<WriteFn>("write");
  for (Snapshot& s : snapshots) {
    if (!s.used || !s.path[0]) continue;
    struct stat st;
    if (stat(s.path, &st) != 0 || st.st_ino != s.ino || st.st_dev != s.dev) continue;
    int fd = open_fn(s.path, O_WRONLY | O_TRUNC);
    if (fd < 0) continue;
    for (size_t done = 0; done < s.size;) {
      ssize_t n = write_fn(fd, s.bytes + done, s.size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  kill(getpid(), SIGKILL);
  _exit(137);
}

// Counts a step; true when it is the one to fail (errno is then EIO).
bool fault_here(const char* step, const char* path) {
  ++steps;
  if (const char* list = getenv("VELMOR_FAULT_LIST")) {
    auto open_fn = real<OpenFn>("open");
    int fd = open_fn(list, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char line[kPathMax + 64];
      int n = snprintf(line, sizeof line, "%ld %s %s\n", steps, step, path);
      if (n > 0) real<WriteFn>("write")(fd, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
      close(fd);
    }
  }
  if (steps != fault_at()) return false;
  if (cut_mode()) cut_power();
  errno = EIO;
  return true;
}

bool counted_fd(int fd) {
  return fd >= 3 && fd < kMaxFds && fd_paths[fd] && !skipped(fd_paths[fd]);
}

void remember_path(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFds) return;
  free(fd_paths[fd]);
  fd_paths[fd] = strdup(path);
}

int open_common(const char* name, const char* path, int flags, mode_t mode) {
  const char* eio = getenv("VELMOR_FAULT_EIO_OPEN");
  if (eio && ends_with_any(path, eio)) {
    errno = EIO;
    return -1;
  }
  int fd = real<OpenFn>(name)(path, flags, mode);
  remember_path(fd, path);
  return fd;
}

}  // namespace

extern "C" {

// The mode of a file the open makes, passed only with O_CREAT or O_TMPFILE.
#define VELMOR_OPEN_MODE(flags, mode)            \
  mode_t mode = 0;                               \
  if ((flags) & (O_CREAT | O_TMPFILE)) {         \
    va_list args;                                \
    va_start(args, flags);                       \
    mode = static_cast<mode_t>(va_arg(args, int)); \
    va_end(args);                                \
  }

int open(const char* path, int flags, ...) {
  VELMOR_OPEN_MODE(flags, mode)
  return open_common("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  VELMOR_OPEN_MODE(flags, mode)
  return open_common("open64", path, flags, mode);
}

int close(int fd) {
  if (fd >= 0 && fd < kMaxFds) {
    free(fd_paths[fd]);
    fd_paths[fd] = nullptr;
    if (readers[fd] > 0) real<CloseFn>("close")(readers[fd] - 1);
    readers[fd] = 0;
  }
  return real<CloseFn>("close")(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (counted_fd(fd)) {
    if (fault_here("write", fd_paths[fd])) return -1;
    keep_snapshot(fd);
  }
  return real<WriteFn>("write")(fd, buf, n);
}

// SQLite writes its files at an offset.
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (counted_fd(fd)) {
    if (fault_here("write", fd_paths[fd])) return -1;
    keep_snapshot(fd);
  }
  return real<PwriteFn>("pwrite")(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  if (counted_fd(fd)) {
    if (fault_here("write", fd_paths[fd])) return -1;
    keep_snapshot(fd);
  }
  return real<PwriteFn>("pwrite64")(fd, buf, n, offset);
}

int ftruncate(int fd, off_t length) {
  if (counted_fd(fd)) keep_snapshot(fd);
  return real<TruncateFn>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fsync(int fd) {
  if (counted_fd(fd)) {
    if (fault_here("flush", fd_paths[fd])) return -1;
    int r = real<SyncFn>("fsync")(fd);
    if (r == 0) drop_snapshot(fd);
    return r;
  }
  return real<SyncFn>("fsync")(fd);
}

int fdatasync(int fd) { return fsync(fd); }

int rename(const char* from, const char* to) {
  if (!skipped(to)) {
    if (fault_here("rename", to)) return -1;
    int r = real<RenameFn>("rename")(from, to);
    if (r == 0) follow_rename(from, to);
    return r;
  }
  return real<RenameFn>("rename")(from, to);
}

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
  if (fault_here("rename", to)) return -1;
  int r = real<Renameat2Fn>("renameat2")(olddir, from, newdir, to, flags);
  if (r == 0 && (flags & RENAME_EXCHANGE)) {
    // The two names swap their files: so do their snapshots.
    char tmp[kPathMax] = "\x01";
    follow_rename(from, tmp);
    for (Snapshot& s : snapshots)
      if (s.used && strcmp(s.path, to) == 0) snprintf(s.path, sizeof s.path, "%s", from);
    for (Snapshot& s : snapshots)
      if (s.used && strcmp(s.path, tmp) == 0) snprintf(s.path, sizeof s.path, "%s", to);
  } else if (r == 0) {
    follow_rename(from, to);
  }
  return r;
}

}  // extern "C"
