#include "platform/file_replace.h"

namespace velmor {

std::string replacement_path(const std::string& path) { return path + ".tmp"; }

namespace {

enum class Replaced { kDone, kNoTemporary, kFailed };

Replaced replace(const std::string& path, const void* data, size_t n, Durability durability) {
  std::string temp = replacement_path(path);
  auto file = open_file(temp, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!file) return Replaced::kNoTemporary;
  if (file->write(data, n) && (durability == Durability::kRenameOnly || file->sync()) &&
      rename_file(temp, path))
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

}  // namespace velmor
