#include "platform/file_replace.h"

namespace velmor {

std::string replacement_path(const std::string& path) { return path + ".tmp"; }

namespace {

enum class Replaced { kDone, kNoTemporary, kFailed };

Replaced replace(const std::string& path, const void* data, size_t n) {
  std::string temp = replacement_path(path);
  auto file = open_file(temp, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!file) return Replaced::kNoTemporary;
  // Synced before the rename: after a power failure the name shows either
  // the old file or the whole new one.
  if (file->write(data, n) && file->sync() && rename_file(temp, path)) return Replaced::kDone;
  file->close();
  remove_file(temp);
  return Replaced::kFailed;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, size_t n) {
  return replace(path, data, n) == Replaced::kDone;
}

bool replace_held_file(File& held, const std::string& path, const void* data, size_t n) {
  switch (replace(path, data, n)) {
    case Replaced::kDone: return true;
    // Writing in place would cut the old file and then run out of room
    // the same way: better the old file whole.
    case Replaced::kFailed: return false;
    case Replaced::kNoTemporary: break;
  }
  return held.seek(0) && held.truncate(0) && held.write(data, n);
}

}  // namespace velmor
