#include "platform/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace velmor {

std::string replacement_path(const std::string& path) { return path + ".tmp"; }

namespace {

// Swaps the two names at once; where the file system cannot (or `path` does
// not exist yet), renames `temp` over `path`.
bool exchange_or_rename(const std::string& temp, const std::string& path) {
  return exchange_files(temp, path) || rename_file(temp, path);
}

// Spares live in a hidden folder beside the file, on the same file system.
std::string spare_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + kSpareFolder;
}

std::string spare_path(const std::string& path) {
  size_t slash = path.rfind('/');
  return spare_folder(path) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// The spare, opened where it is, made where it is not. A spare folder that
// somebody else could have put names in is not used: a spare is written
// over in place.
std::optional<File> open_spare(const std::string& spare, const std::string& path) {
  const std::string folder = spare_folder(path);
  if (!private_folder(folder) && !make_directory(folder)) return std::nullopt;
  return open_file(spare, OpenMode::kCreateKeep, Share::kDenyReadWrite);
}

// A temporary file made anew: a name left by a run that was cut short, or
// put there by somebody else, is removed rather than written through.
std::optional<File> open_temporary(const std::string& temp) {
  auto file = open_file(temp, OpenMode::kCreateNew, Share::kDenyReadWrite);
  if (file) return file;
  // Why the open failed, unless a name that was in the way goes.
  int error = errno;
  if (!remove_file(temp)) {
    errno = error;
    return file;
  }
  return open_file(temp, OpenMode::kCreateNew, Share::kDenyReadWrite);
}

bool cut_to(File& file, size_t n) {
  int64_t size = file.size();
  return (size >= 0 && size <= static_cast<int64_t>(n)) || file.truncate(static_cast<int64_t>(n));
}

}  // namespace

FileReplacement::FileReplacement(const std::string& name, Durability durability, File* held)
    : durability_(durability), held_(held) {
  std::string refused;
  std::optional<std::string> target = link_target(name, &refused);
  if (!target) {
    if (!refused.empty()) errno = EPERM;
    failed_ = true;
    return;
  }
  path_ = *target;
  spare_ = durability == Durability::kSpare;
  temp_ = spare_ ? spare_path(path_) : replacement_path(path_);
  file_ = spare_ ? open_spare(temp_, path_) : open_temporary(temp_);
  if (!file_ && spare_) {
    // No spare folder (or a damaged one): an ordinary temporary file.
    spare_ = false;
    temp_ = replacement_path(path_);
    file_ = open_temporary(temp_);
  }
  if (file_) {
    // The new file is no more open than the old: a report the sysop keeps
    // private stays private. A spare usually has the mode already.
    int mode = held_ ? held_->mode() : file_mode(path_);
    if (mode >= 0 && file_->mode() != mode) file_->set_mode(mode);
    return;
  }
  // No temporary file can be made there (a folder that may not be
  // written): the held file is written from its start.
  in_place_ = held_ != nullptr && held_->seek(0);
  failed_ = !in_place_;
}

FileReplacement::~FileReplacement() {
  if (!finished_) abandon();
}

void FileReplacement::abandon() {
  finished_ = true;
  if (!file_) return;
  file_->close();
  remove_file(temp_);
}

bool FileReplacement::write(const void* data, size_t n) {
  if (failed_) return false;
  // The spare was just opened: it stands at its start.
  File& out = in_place_ ? *held_ : *file_;
  if (!out.write(data, n)) {
    failed_ = true;
    return false;
  }
  size_ += n;
  return true;
}

bool FileReplacement::finish() {
  if (failed_ || finished_) {
    abandon();
    return false;
  }
  finished_ = true;
  if (in_place_) return held_->truncate(static_cast<int64_t>(size_));
  // A spare is cut only when it was longer: asking its length costs less
  // than cutting it.
  bool written = spare_ ? cut_to(*file_, size_)
                        : durability_ == Durability::kRenameOnly || file_->sync();
  if (written && (spare_ ? exchange_or_rename(temp_, path_) : rename_file(temp_, path_)))
    return true;
  file_->close();
  remove_file(temp_);
  return false;
}

bool replace_file(const std::string& path, const void* data, size_t n, Durability durability) {
  FileReplacement replacement(path, durability);
  return replacement.temporary() && replacement.write(data, n) && replacement.finish();
}

bool replace_held_file(File& held, const std::string& path, const void* data, size_t n,
                       Durability durability) {
  // Writing in place after a failed write would cut the old file and then
  // run out of room the same way: better the old file whole. Only a
  // temporary file that cannot be made at all turns to the held file.
  FileReplacement replacement(path, durability, &held);
  return replacement.write(data, n) && replacement.finish();
}

bool file_holds(File& file, const void* data, size_t n) {
  // Read a byte beyond what is compared, so that a longer file tells itself
  // with no call to ask its length. A read of a regular file comes up short
  // only at its end.
  const auto* want = static_cast<const uint8_t*>(data);
  uint8_t block[16384];
  size_t at = 0;
  for (;;) {
    size_t ask = std::min(sizeof block, n - at + 1);
    int64_t got = file.read_at(static_cast<int64_t>(at), block, ask);
    if (got < 0) return false;
    const auto count = static_cast<size_t>(got);
    if (count > n - at || std::memcmp(block, want + at, count) != 0) return false;
    at += count;
    if (count < ask) return at == n;
  }
}

}  // namespace velmor
