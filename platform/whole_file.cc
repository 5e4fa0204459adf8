#include "platform/whole_file.h"

#include <algorithm>

#include "platform/file.h"

namespace velmor {

std::optional<std::string> read_whole_file(const std::string& path, int64_t most) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  // Read straight into the string, sized by the file: no block copied and
  // no string grown twice over for a list of a few hundred records. A file
  // may grow while it is read: read until a read comes up short.
  int64_t room = std::clamp<int64_t>(file->size(), 0, most) + 1;
  std::string bytes;
  for (;;) {
    int64_t have = static_cast<int64_t>(bytes.size());
    size_t want = static_cast<size_t>(std::min(room, most - have));
    if (want == 0) break;
    bytes.resize(static_cast<size_t>(have) + want);
    int64_t got = file->read_at(have, bytes.data() + have, want);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(have + got));
    if (static_cast<size_t>(got) < want) break;
    room = 65536;
  }
  return bytes;
}

}  // namespace velmor
