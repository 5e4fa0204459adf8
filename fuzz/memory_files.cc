#include "fuzz/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file.h"

namespace velmor {
namespace {

// A file's contents and the locks on it; an open file holds it, so that a
// file renamed over or removed stays readable to whoever has it open.
struct Node {
  std::string bytes;
  int64_t mtime = 0;
  int mode = kReadableFileMode;  // no umask narrows it
  // Counts the opens made with kDenyNone. While exclusive is set this is 0, because open_file
  // grants neither kind of lock over the other.
  int shared = 0;
  bool exclusive = false;
};

struct Open {
  std::shared_ptr<Node> node;  // none: a free slot
  int64_t pos = 0;
  bool can_read = false;
  bool can_write = false;
  // Each write first moves to the end, whatever seek was made before it.
  bool append = false;
  bool exclusive = false;
};

// Numbers far above any real descriptor: a system call made on one by
// mistake fails instead of touching a real file.
constexpr int kFirstFd = 1 << 24;

// Looked up by std::string_view, without making a string.
struct NameHash {
  using is_transparent = void;
  // A string and a view of the same characters hash alike, so a lookup by view finds the stored
  // string.
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Disk {
  std::unordered_map<std::string, std::shared_ptr<Node>, NameHash, std::equal_to<>> files;
  std::unordered_set<std::string, NameHash, std::equal_to<>> folders;
  // Slots are reused and the vector may move as it grows: a pointer from open_of holds only until
  // the next open_file.
  std::vector<Open> opens;
};

Disk& disk() {
  static Disk d;
  return d;
}

// The name of a path: "./a//b/" is "a/b", "/a" stays absolute. A plain
// name, as nearly all are, is used as it is; another is made in `made`.
std::string_view name_of(std::string_view path, std::string& made) {
  while (path.size() >= 2 && path[0] == '.' && path[1] == '/') path.remove_prefix(2);
  // The view returned here points into the caller's path, the one at the end into `made`; both
  // must outlive it.
  if (path != "." && path.find("//") == std::string_view::npos &&
      path.find("/./") == std::string_view::npos && (path.empty() || path.back() != '/'))
    return path;
  made = !path.empty() && path[0] == '/' ? "/" : "";
  size_t at = 0;
  while (at <= path.size()) {
    // At the last part find gives npos, which min turns into the path's end; `at` then passes the
    // size and the loop ends. "a//b/" yields "a", an empty part, "b" and an empty part, hence
    // "a/b".
    size_t slash = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") {
      if (!made.empty() && made.back() != '/') made += '/';
      made += part;
    }
    at = slash + 1;
  }
  return made;
}

// Whether a name is a folder: "." (any path that names the working
// folder, "./" too, is the empty name) or one made.
bool folder_named(std::string_view path, std::string_view name) {
  return (name.empty() && !path.empty()) || disk().folders.count(name) > 0;
}

// Only the folder directly before the last slash is looked up. For "/a" that is the empty name,
// which make_directory refuses to add, so no absolute name can be created.
bool folder_of_exists(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos || disk().folders.count(name.substr(0, slash)) > 0;
}

Open* open_of(int fd) {
  if (fd < kFirstFd) return nullptr;
  auto i = static_cast<size_t>(fd - kFirstFd);
  std::vector<Open>& opens = disk().opens;
  return i < opens.size() && opens[i].node ? &opens[i] : nullptr;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

int made_file_mode = kReadableFileMode;

}  // namespace

size_t File::read(void* buf, size_t n) {
  Open* o = open_of(fd_);
  if (!o || !o->can_read) return 0;
  const std::string& bytes = o->node->bytes;
  auto pos = static_cast<size_t>(o->pos);
  // A seek or a truncation can leave the position past the end; without this test the subtraction
  // below would wrap round to a huge count.
  if (pos >= bytes.size()) return 0;
  size_t count = std::min(n, bytes.size() - pos);
  std::memcpy(buf, bytes.data() + pos, count);
  o->pos += static_cast<int64_t>(count);
  return count;
}

// Leaves the position alone. The end of the file gives 0 and a refused read -1, whereas read gives
// 0 for both.
int64_t File::read_at(int64_t offset, void* buf, size_t n) {
  Open* o = open_of(fd_);
  if (!o || !o->can_read || offset < 0) return -1;
  const std::string& bytes = o->node->bytes;
  auto at = static_cast<size_t>(offset);
  if (at >= bytes.size()) return 0;
  size_t count = std::min(n, bytes.size() - at);
  std::memcpy(buf, bytes.data() + at, count);
  return static_cast<int64_t>(count);
}

bool File::write(const void* buf, size_t n) {
  Open* o = open_of(fd_);
  if (!o || !o->can_write) return false;
  std::string& bytes = o->node->bytes;
  if (o->append) o->pos = static_cast<int64_t>(bytes.size());
  auto pos = static_cast<size_t>(o->pos);
  // A write past the end fills the gap with zeros: 5 bytes written at 20 in a file of 10 make it
  // 25 long, with 10 to 19 zero.
  if (pos + n > bytes.size()) bytes.resize(pos + n, '\0');
  // memcpy may not be given a null pointer even for no bytes, so an empty write skips it.
  if (n > 0) std::memcpy(bytes.data() + pos, buf, n);
  o->pos += static_cast<int64_t>(n);
  o->node->mtime = now();
  return true;
}

bool File::seek(int64_t offset) {
  Open* o = open_of(fd_);
  if (!o || offset < 0) return false;
  o->pos = offset;
  return true;
}

bool File::seek_end() {
  Open* o = open_of(fd_);
  if (!o) return false;
  o->pos = static_cast<int64_t>(o->node->bytes.size());
  return true;
}

int64_t File::position() const {
  Open* o = open_of(fd_);
  return o ? o->pos : -1;
}

int64_t File::size() const {
  Open* o = open_of(fd_);
  return o ? static_cast<int64_t>(o->node->bytes.size()) : -1;
}

int64_t File::mtime() const {
  Open* o = open_of(fd_);
  return o ? o->node->mtime : -1;
}

// A length above the present size grows the file with zeros. The position stays where it was, even
// if it is now past the end.
bool File::truncate(int64_t length) {
  Open* o = open_of(fd_);
  if (!o || !o->can_write || length < 0) return false;
  o->node->bytes.resize(static_cast<size_t>(length), '\0');
  o->node->mtime = now();
  return true;
}

bool File::sync() { return open_of(fd_) != nullptr; }

void File::start_writeback() {}

// A file's mode is kept and told, but every file may be read and written.
int File::mode() const {
  Open* o = open_of(fd_);
  return o ? o->node->mode : -1;
}

bool File::set_mode(int mode) {
  Open* o = open_of(fd_);
  if (!o) return false;
  o->node->mode = mode & 0777;
  return true;
}

// Resetting the slot drops its hold on the node, which frees the contents of a file already
// removed. With fd_ at -1, a second close does nothing.
void File::close() {
  if (Open* o = open_of(fd_)) {
    if (o->exclusive) {
      o->node->exclusive = false;
    } else {
      --o->node->shared;
    }
    *o = Open{};
  }
  fd_ = -1;
}

void set_new_file_mode(int mode) { made_file_mode = mode & 0777; }

int new_file_mode() { return made_file_mode; }

std::optional<File> open_file(const std::string& path, OpenMode mode, Share share,
                              int create_mode) {
  Disk& d = disk();
  std::string made;
  std::string_view name = name_of(path, made);
  if (name.empty() || d.folders.count(name)) {
    errno = folder_named(path, name) ? EISDIR : ENOENT;
    return std::nullopt;
  }
  Open o;
  bool create = true, truncate = false;
  switch (mode) {
    case OpenMode::kRead: o.can_read = true; create = false; break;
    case OpenMode::kReadWrite: o.can_read = o.can_write = true; create = false; break;
    case OpenMode::kCreateWrite: o.can_write = truncate = true; break;
    case OpenMode::kCreateReadWrite: o.can_read = o.can_write = truncate = true; break;
    case OpenMode::kAppend: o.can_write = o.append = true; break;
    case OpenMode::kCreateNew: o.can_read = o.can_write = true; break;
    case OpenMode::kCreateKeep: o.can_read = o.can_write = true; break;
  }
  auto found = d.files.find(name);
  if (found == d.files.end()) {
    if (!create || !folder_of_exists(name)) {
      errno = ENOENT;
      return std::nullopt;
    }
    o.node = std::make_shared<Node>();
    o.node->mtime = now();
    o.node->mode = (create_mode < 0 ? made_file_mode : create_mode) & 0777;
    d.files.emplace(name, o.node);
  } else {
    if (mode == OpenMode::kCreateNew) {
      errno = EEXIST;
      return std::nullopt;
    }
    o.node = found->second;
  }
  // As flock: the file may have been made although its lock is refused.
  o.exclusive = share != Share::kDenyNone;
  if (o.node->exclusive || (o.exclusive && o.node->shared > 0)) {
    errno = EWOULDBLOCK;
    return std::nullopt;
  }
  if (o.exclusive) {
    o.node->exclusive = true;
  } else {
    ++o.node->shared;
  }
  if (truncate) {
    o.node->bytes.clear();
    o.node->mtime = now();
  }
  auto slot = std::find_if(d.opens.begin(), d.opens.end(), [](const Open& x) { return !x.node; });
  if (slot == d.opens.end()) slot = d.opens.insert(d.opens.end(), Open{});
  *slot = o;
  return File(kFirstFd + static_cast<int>(slot - d.opens.begin()));
}

// Only the store is made this way, and SQLite opens it on the real disk,
// where it makes the file itself: nothing is made in memory (a file there
// would stand for nothing SQLite reads), nor on the disk.
bool make_file(const std::string&) { return true; }

std::optional<int64_t> file_mtime(const std::string& path) {
  std::string made;
  auto found = disk().files.find(name_of(path, made));
  if (found == disk().files.end()) return std::nullopt;
  return found->second->mtime;
}

bool file_exists(const std::string& path) {
  std::string made;
  std::string_view name = name_of(path, made);
  return disk().files.count(name) > 0 || folder_named(path, name);
}

bool file_writable(const std::string& path) { return file_exists(path); }

bool is_directory(const std::string& path) {
  std::string made;
  return folder_named(path, name_of(path, made));
}

// Only the name goes; a folder is refused with EISDIR.
bool remove_file(const std::string& path) {
  std::string made;
  auto found = disk().files.find(name_of(path, made));
  if (found == disk().files.end()) {
    errno = disk().folders.count(name_of(path, made)) ? EISDIR : ENOENT;
    return false;
  }
  disk().files.erase(found);
  return true;
}

bool rename_file(const std::string& from, const std::string& to) {
  Disk& d = disk();
  std::string made_a, made_b;
  std::string_view a = name_of(from, made_a), b = name_of(to, made_b);
  auto found = d.files.find(a);
  if (found == d.files.end() || b.empty() || d.folders.count(b) || !folder_of_exists(b)) {
    errno = found == d.files.end() || b.empty() || !folder_of_exists(b) ? ENOENT : EISDIR;
    return false;
  }
  if (a == b) return true;
  // The pointer is taken out before the erase destroys its entry. The node moves whole, so its
  // locks and write time go along to the new name.
  std::shared_ptr<Node> node = std::move(found->second);
  d.files.erase(found);
  d.files.insert_or_assign(std::string(b), std::move(node));
  return true;
}

bool exchange_files(const std::string& a, const std::string& b) {
  Disk& d = disk();
  std::string made_a, made_b;
  auto first = d.files.find(name_of(a, made_a));
  auto second = d.files.find(name_of(b, made_b));
  if (first == d.files.end() || second == d.files.end()) return false;
  // Only the pointers change places: a File already open stays with its contents, which now go by
  // the other name.
  std::swap(first->second, second->second);
  return true;
}

// Parents are not made: "a/b" needs "a" first. A name already in use, by a file or a folder, gives
// false.
bool make_directory(const std::string& path) {
  std::string made;
  std::string_view name = name_of(path, made);
  if (name.empty() || disk().files.count(name) || disk().folders.count(name) ||
      !folder_of_exists(name))
    return false;
  disk().folders.emplace(name);
  return true;
}

// No links in memory, and every folder is the run's own.
std::optional<std::string> read_link(const std::string&) { return std::nullopt; }

std::optional<std::string> link_target(const std::string& path, std::string*) { return path; }

std::string link_refusal(const std::string&) { return std::string(); }

bool private_folder(const std::string& folder) { return is_directory(folder); }

int file_mode(const std::string& path) {
  std::string made;
  std::string_view name = name_of(path, made);
  auto found = disk().files.find(name);
  if (found != disk().files.end()) return found->second->mode;
  return folder_named(path, name) ? 0755 : -1;
}

std::optional<std::vector<std::string>> folder_entries(const std::string& folder) {
  std::string made;
  std::string_view name = name_of(folder, made);
  bool top = name.empty() || name == ".";
  if (!top && !disk().folders.count(name)) return std::nullopt;
  std::string prefix = top ? "" : std::string(name) + "/";
  std::vector<std::string> names;
  auto add = [&](std::string_view entry) {
    if (entry.substr(0, prefix.size()) != prefix) return;
    // Only direct children are listed: for folder "a", "a/b" gives "b", while "a/b/c" leaves "b/c"
    // and is passed over. The names come in no particular order, as the tables are hashed.
    std::string_view rest = entry.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  };
  for (const auto& [file, node] : disk().files) add(file);
  for (const auto& sub : disk().folders) add(sub);
  return names;
}

std::string describe_error(int error_number) {
  if (error_number == EWOULDBLOCK) return "in use by another program";
  return std::strerror(error_number);
}

std::string executable_path(const std::string& argv0) {
  if (!argv0.empty() && file_exists(argv0)) return argv0;
  return "/proc/self/exe";
}

// The fuzz clock stands still: a run that waits would wait for ever, which
// the time limit of each input reports.
void sleep_ms(int) {}

namespace fuzz {

void memory_files_clear() {
  disk().files.clear();
  disk().folders.clear();
  made_file_mode = kReadableFileMode;
}

// A later write or truncation sets the time to the present again, so call this after the last of
// them.
bool memory_file_set_mtime(const std::string& path, int64_t seconds) {
  std::string made;
  auto found = disk().files.find(name_of(path, made));
  if (found == disk().files.end()) return false;
  found->second->mtime = seconds;
  return true;
}

}  // namespace fuzz
}  // namespace velmor
