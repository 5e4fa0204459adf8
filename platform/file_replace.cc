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

enum class Replaced { kDone, kNoTemporary, kFailed };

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

namespace {

Replaced replace(const std::string& name, const void* data, size_t n, Durability durability) {
  std::optional<std::string> target = link_target(name);
  if (!target) return Replaced::kFailed;
  const std::string& path = *target;
  bool spare = durability == Durability::kSpare;
  std::string temp = spare ? spare_path(path) : replacement_path(path);
  auto file = spare ? open_spare(temp, path)
                    : open_file(temp, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!file && spare) {
    // No spare folder (or a damaged one): an ordinary temporary file.
    spare = false;
    temp = replacement_path(path);
    file = open_file(temp, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  }
  if (!file) return Replaced::kNoTemporary;
  // The spare was just opened: it stands at its start. It is cut only when
  // it was longer: asking its length costs less than cutting it.
  bool written = spare ? file->write(data, n) && cut_to(*file, n)
                       : file->write(data, n) && (durability == Durability::kRenameOnly || file->sync());
  if (written && (spare ? exchange_or_rename(temp, path) : rename_file(temp, path)))
    return Replaced::kDone;
  file->close();
  remove_file(temp);
  return Replaced::kFailed;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, size_t n, Durability durability) {
  return replace(path, data, n, durability) == Replaced::kDone;
}

bool replace_held_file(File& held, const std::string& path, const void* data, size_t n,
                       Durability durability) {
  switch (replace(path, data, n, durability)) {
    case Replaced::kDone: return true;
    // Writing in place would cut the old file and then run out of room
    // the same way: better the old file whole.
    case Replaced::kFailed: return false;
    case Replaced::kNoTemporary: break;
  }
  return held.seek(0) && held.write(data, n) && held.truncate(static_cast<int64_t>(n));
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
