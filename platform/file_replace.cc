#include "platform/file_replace.h"

#include <algorithm>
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

// The spare, opened where it is, made where it is not: the folder is made
// only when the first open fails, as a run replaces hundreds of reports.
std::optional<File> open_spare(const std::string& spare, const std::string& path) {
  auto file = open_file(spare, OpenMode::kCreateKeep, Share::kDenyReadWrite);
  if (file) return file;
  make_directory(spare_folder(path));
  return open_file(spare, OpenMode::kCreateKeep, Share::kDenyReadWrite);
}

bool cut_to(File& file, size_t n) {
  int64_t size = file.size();
  return (size >= 0 && size <= static_cast<int64_t>(n)) || file.truncate(static_cast<int64_t>(n));
}

}  // namespace

std::optional<std::string> link_target(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the kernel follows in one path
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    // Not a link, nothing there, or no way to tell: this is the file, and
    // what fails with it fails in the replacement.
    std::optional<std::string> target = read_link(at);
    if (!target) return at;
    if (target->empty()) return std::nullopt;
    size_t slash = at.rfind('/');
    if (target->front() != '/' && slash != std::string::npos)
      *target = at.substr(0, slash + 1) + *target;
    at = std::move(*target);
  }
  return std::nullopt;
}

FileReplacement::FileReplacement(const std::string& name, Durability durability, File* held)
    : durability_(durability), held_(held) {
  std::optional<std::string> target = link_target(name);
  if (!target) {
    failed_ = true;
    return;
  }
  path_ = *target;
  spare_ = durability == Durability::kSpare;
  temp_ = spare_ ? spare_path(path_) : replacement_path(path_);
  file_ = spare_ ? open_spare(temp_, path_)
                 : open_file(temp_, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!file_ && spare_) {
    // No spare folder (or a damaged one): an ordinary temporary file.
    spare_ = false;
    temp_ = replacement_path(path_);
    file_ = open_file(temp_, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  }
  if (file_) return;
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
