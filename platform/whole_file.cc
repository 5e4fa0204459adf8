#include "platform/whole_file.h"

#include <algorithm>

#include "platform/file.h"

namespace velmor {

std::optional<std::string> read_whole_file(const std::string& path, int64_t most) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  std::string bytes;
  // A file may grow while it is read: read until a read comes up short.
  char block[65536];
  for (;;) {
    size_t want = static_cast<size_t>(
        std::min<int64_t>(sizeof block, most - static_cast<int64_t>(bytes.size())));
    if (want == 0) break;
    int64_t got = file->read_at(static_cast<int64_t>(bytes.size()), block, want);
    if (got < 0) return std::nullopt;
    bytes.append(block, static_cast<size_t>(got));
    if (static_cast<size_t>(got) < want) break;
  }
  return bytes;
}

}  // namespace velmor
