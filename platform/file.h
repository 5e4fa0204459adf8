// Files opened with a sharing mode. Sharing is an advisory lock (flock) on
// the open file: deny-read-write and deny-write take an exclusive lock,
// deny-nothing a shared one; an open that cannot get its lock at once fails.
// A file is never truncated or written before its lock is held. A file an
// open makes gets the mode new_file_mode() gives, or the one asked for,
// narrowed by the umask.
#ifndef VELMOR_PLATFORM_FILE_H_
#define VELMOR_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

enum class Share { kDenyReadWrite, kDenyWrite, kDenyNone };

enum class OpenMode {
  kRead,             // existing file, read only
  kReadWrite,        // existing file, read and write
  kCreateWrite,      // create or truncate, write only
  kCreateReadWrite,  // create or truncate, read and write
  kAppend,           // create if missing, writes go to the end
  kCreateNew,        // create a file that must not exist yet, read and write
  kCreateKeep,       // create if missing, read (where allowed) and write; old bytes stay
};

// An open file; closes itself (and so drops its lock) when destroyed.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return fd_ >= 0; }

  // Reads up to n bytes, retrying short reads; returns the count read
  // (less than n only at the end of the file or on an error).
  size_t read(void* buf, size_t n);
  // Reads up to n bytes from `offset` on, leaving the position alone; the
  // count read (short only at the end of the file), -1 on an error.
  int64_t read_at(int64_t offset, void* buf, size_t n);
  // Writes all n bytes; false on any failure.
  bool write(const void* buf, size_t n);
  bool seek(int64_t offset);
  bool seek_end();
  int64_t position() const;
  // Size in bytes, -1 when unknown.
  int64_t size() const;
  // Last-write time in whole seconds, -1 when unknown.
  int64_t mtime() const;
  bool truncate(int64_t length);
  // The permission bits (rwx for owner, group and others), -1 when unknown;
  // set_mode sets them.
  int mode() const;
  bool set_mode(int mode);
  bool sync();
  // Starts writing what is written to the disk, without waiting for it: a
  // flush later finds little left to do.
  void start_writeback();
  void close();

 private:
  int fd_ = -1;
};

// The mode of what is meant for all to read (reports): never wider, since
// a report or list that all may write is one anybody can change.
inline constexpr int kReadableFileMode = 0644;

// The mode files are made with when no other is asked for: kReadableFileMode
// until a program sets another (velmor makes its own files, which hold
// callers' names, as private as the BBS's user file).
void set_new_file_mode(int mode);
int new_file_mode();

// Every mode but kRead follows a symbolic link at `path` only where that is
// safe (see link_target), and opens its target by name: a link that may not
// be followed fails the open with EPERM. kCreateNew follows no link. A file
// the open makes gets `create_mode`, or new_file_mode() when it is -1.
std::optional<File> open_file(const std::string& path, OpenMode mode, Share share,
                              int create_mode = -1);

// Makes an empty file at `path` (with new_file_mode()) unless something is
// there already; true when a file is there afterwards. A link is not
// followed.
bool make_file(const std::string& path);

// Last-write time of a file by name in whole seconds; none when it cannot be
// had.
std::optional<int64_t> file_mtime(const std::string& path);
bool file_exists(const std::string& path);
bool file_writable(const std::string& path);
bool is_directory(const std::string& path);
bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);
// Swaps the files of two names in one step; false when either is missing or
// the file system cannot.
bool exchange_files(const std::string& a, const std::string& b);
// What a symbolic link holds; none when `path` is no link.
std::optional<std::string> read_link(const std::string& path);
// The file that `path` stands for in the end: a symbolic link, or a chain of
// them, is followed to its target (a relative one from the link's folder),
// so that the target is replaced in its own folder and the link stays a
// link. A target that does not exist is named all the same: the replacement
// makes it. None for a chain that does not end (a loop) or a target too
// long to follow, which no open follows either; none too for a link that
// may not be followed (see link_refusal), which `refused`, when given, then
// names with its owner and the reason.
std::optional<std::string> link_target(const std::string& path, std::string* refused = nullptr);
// Why the symbolic link `link` may not be followed, by the rule the kernel
// keeps for sticky folders (fs.protected_symlinks), made stricter: the link
// must belong to the user the run runs as or to the owner of the folder that
// holds it, and that folder may be writable by all only when it is sticky.
// A link another user could have planted, or renamed into place, is refused.
// Empty when the link may be followed; else a text that names the link, its
// owner and the reason.
std::string link_refusal(const std::string& link);
// Whether `folder` is a folder (no link) of the run's user, or of the owner
// of the folder that holds it, that neither its group nor others may write:
// nobody else can have put a name in it.
bool private_folder(const std::string& folder);
// The permission bits of a file by name (a link followed); -1 when it
// cannot be had.
int file_mode(const std::string& path);
// The names in a folder ("." and ".." left out); none when it cannot be read.
std::optional<std::vector<std::string>> folder_entries(const std::string& folder);
// Made with mode 0755, narrowed by the umask.
bool make_directory(const std::string& path);

// The executable's own file: argv0 when it can be opened, else
// /proc/self/exe.
std::string executable_path(const std::string& argv0);

void sleep_ms(int milliseconds);

// What an error number means, for messages: strerror's text, except that a
// lock another process holds reads as such.
std::string describe_error(int error_number);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_FILE_H_
