#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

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

int File::mode() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

bool File::set_mode(int mode) {
  return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 0777)) == 0;
}

bool File::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::start_writeback() {
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::optional<std::string> link_target(const std::string& path, std::string* refused) {
  constexpr int kMostLinks = 40;  // as the kernel follows in one path
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    // Not a link, nothing there, or no way to tell: this is the file, and
    // what fails with it fails in the replacement.
    std::optional<std::string> target = read_link(at);
    if (!target) return at;
    if (target->empty()) return std::nullopt;
    std::string refusal = link_refusal(at);
    if (!refusal.empty()) {
      if (refused) *refused = std::move(refusal);
      return std::nullopt;
    }
    size_t slash = at.rfind('/');
    if (target->front() != '/' && slash != std::string::npos)
      *target = at.substr(0, slash + 1) + *target;
    at = std::move(*target);
  }
  return std::nullopt;
}

namespace {

int made_file_mode = kReadableFileMode;

int open_retrying(const std::string& path, int flags, int create_mode = kReadableFileMode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(create_mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// An open that writes: a link at the name is followed only where that is
// safe, to its target by name, and a link put in the target's place since
// is not followed at all.
int open_for_writing(const std::string& path, int flags, int create_mode) {
  flags |= O_NOFOLLOW;
  int fd = open_retrying(path, flags, create_mode);
  // A link at the name fails with ELOOP, or with EACCES where the kernel
  // keeps a sticky folder.
  if (fd >= 0 || (errno != ELOOP && errno != EACCES)) return fd;
  const int error = errno;
  std::string refused;
  std::optional<std::string> target = link_target(path, &refused);
  if (!target || *target == path) {
    errno = refused.empty() ? error : EPERM;
    return -1;
  }
  return open_retrying(*target, flags, create_mode);
}

}  // namespace

void set_new_file_mode(int mode) { made_file_mode = mode & 0777; }

int new_file_mode() { return made_file_mode; }

std::optional<File> open_file(const std::string& path, OpenMode mode, Share share,
                              int create_mode) {
  if (create_mode < 0) create_mode = made_file_mode;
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
  int fd = mode == OpenMode::kRead ? open_retrying(path, flags)
                                    : open_for_writing(path, flags, create_mode);
  if (fd < 0 && errno == EACCES && mode == OpenMode::kCreateKeep) {
    // A file that may be written but not read is still written.
    fd = open_for_writing(path, (flags & ~O_RDWR) | O_WRONLY, create_mode);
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

bool make_file(const std::string& path) {
  int fd = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         made_file_mode);
  if (fd < 0) return errno == EEXIST && file_exists(path);
  ::close(fd);
  return true;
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

bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

int file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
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

namespace {

// The folder that holds `path`, as a path that can be opened.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A user by name, or by number when the name cannot be had.
std::string user_name(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buf[1024];
  if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace

std::string link_refusal(const std::string& link) {
  // The folder is the one the link lies in, reached through any linked
  // folders on the way.
  const std::string folder = folder_of(link);
  struct stat at, holder;
  if (::lstat(link.c_str(), &at) != 0 || ::stat(folder.c_str(), &holder) != 0)
    return "link [" + link + "] not followed: " + std::strerror(errno);
  const std::string head =
      "link [" + link + "] of user " + user_name(at.st_uid) + " not followed: ";
  // Anybody may rename or remove any name there, a link of one's own too.
  if ((holder.st_mode & S_IWOTH) != 0 && (holder.st_mode & S_ISVTX) == 0)
    return head + "its folder [" + folder + "] may be written by all and is not sticky";
  if (at.st_uid != ::geteuid() && at.st_uid != holder.st_uid)
    return head + "it belongs neither to the run's user (" + user_name(::geteuid()) +
           ") nor to its folder's owner (" + user_name(holder.st_uid) + ")";
  return std::string();
}

bool private_folder(const std::string& folder) {
  struct stat st, holder;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  // The folder above is looked at only for a folder another user made.
  return st.st_uid == ::geteuid() ||
         (::stat(folder_of(folder).c_str(), &holder) == 0 && st.st_uid == holder.st_uid);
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
