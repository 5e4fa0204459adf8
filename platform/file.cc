#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace velmor {

size_t File::read(void* buf, size_t n) {
  if (fd_ < 0) return 0;
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

int64_t File::read_at(int64_t offset, void* buf, size_t n) {
  if (fd_ < 0) return -1;
  ssize_t r;
  do {
    r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  return r;
}

bool File::write(const void* buf, size_t n) {
  if (fd_ < 0) return false;
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd_, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool File::seek(int64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::seek_end() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }

int64_t File::position() const {
  if (fd_ < 0) return -1;
  return static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

int64_t File::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t File::mtime() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtime);
}

bool File::truncate(int64_t length) {
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool File::set_mtime(int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return fd_ >= 0 && ::futimens(fd_, times) == 0;
}

bool File::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::optional<File> open_file(const std::string& path, OpenMode mode, Share share) {
  int flags = O_CLOEXEC;
  bool truncate = false;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreateWrite: flags |= O_WRONLY | O_CREAT; truncate = true; break;
    case OpenMode::kCreateReadWrite: flags |= O_RDWR | O_CREAT; truncate = true; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kCreateKeep: flags |= O_RDWR | O_CREAT; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EACCES && mode == OpenMode::kCreateKeep) {
    // A file that may be written but not read is still written.
    flags = (flags & ~O_RDWR) | O_WRONLY;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return std::nullopt;
  // Only a read-only open succeeds on a directory (the others fail with
  // EISDIR); it is no file to read records from.
  struct stat st;
  if (mode == OpenMode::kRead && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  File file(fd);
  int op = (share == Share::kDenyNone ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = errno;
    file.close();
    errno = error;  // EWOULDBLOCK: another process holds the lock
    return std::nullopt;
  }
  if (truncate && !file.truncate(0)) {
    int error = errno;
    file.close();
    errno = error;
    return std::nullopt;
  }
  return file;
}

std::optional<int64_t> file_mtime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool file_writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool exchange_files(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

std::string executable_path(const std::string& argv0) {
  if (!argv0.empty() && ::access(argv0.c_str(), R_OK) == 0) return argv0;
  return "/proc/self/exe";
}

std::optional<std::string> read_link(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return std::nullopt;
  // A target as long as the buffer may be cut: no path to follow.
  if (static_cast<size_t>(n) == sizeof buf) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::vector<std::string>> folder_entries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

std::string describe_error(int error_number) {
  if (error_number == EWOULDBLOCK) return "in use by another program";
  return std::strerror(error_number);
}

void sleep_ms(int milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace velmor
