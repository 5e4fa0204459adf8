#include "formats/user_lookup.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/sqlite_user_base.h"
#include "formats/user_forms.h"
#include "platform/any_case.h"
#include "platform/file.h"

namespace velmor {
namespace {

constexpr size_t kBlockSize = 1 << 20;

struct Finder {
  const std::set<std::string>& names;
  UserLookup& out;
  std::map<std::string, MaxUser> by_alias;

  void offer(const uint8_t* classic) {
    MaxUser user;
    decode_max_user(classic, user);
    if (names.count(user.name) && !out.by_name.count(user.name)) out.by_name[user.name] = user;
    if (user.alias[0] && names.count(user.alias) && !by_alias.count(user.alias))
      by_alias[user.alias] = user;
  }
  void finish() {
    for (auto& [alias, user] : by_alias)
      if (!out.by_name.count(alias)) out.by_name[alias] = user;
  }
};

// Records of `length` bytes, each read as `record_size` bytes from its start
// (a record shorter than that reads into the next), through one block.
bool read_record_file(const std::string& path, Finder& finder, std::string& why) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) {
    why = describe_error(errno);
    return false;
  }
  uint8_t head[kMaxUserSize] = {};
  size_t count = file->read(head, sizeof head);
  bool padded = user_file_form(head, count) == UserForm::kPadded;
  size_t record_size = padded ? kPaddedUserSize : kMaxUserSize;
  uint64_t length = padded ? kPaddedUserSize : user_record_length(head, count);
  std::vector<uint8_t> block(kBlockSize + kPaddedUserSize);
  uint64_t block_start = 0;
  size_t block_len = 0;
  uint8_t classic[kMaxUserSize];
  for (uint64_t offset = 0;; offset += length) {
    if (offset < block_start || offset + record_size > block_start + block_len) {
      int64_t got = file->read_at(static_cast<int64_t>(offset), block.data(), block.size());
      if (got <= 0) break;
      block_start = offset;
      block_len = static_cast<size_t>(got);
      if (block_len < record_size) {
        // A record cut short at the end: what there is, the rest zero.
        std::memset(block.data() + block_len, 0, record_size - block_len);
        block_len = record_size;
        const uint8_t* record = block.data();
        if (padded) {
          padded_to_classic(record, classic);
          record = classic;
        }
        finder.offer(record);
        break;
      }
    }
    const uint8_t* record = block.data() + (offset - block_start);
    if (padded) {
      padded_to_classic(record, classic);
      record = classic;
    }
    finder.offer(record);
  }
  return true;
}

bool read_user_base(const std::string& path, Finder& finder, int wait_ms, std::string& why) {
  SqliteUserBase base;
  if (!base.open(path, wait_ms)) {
    why = base.error();
    return false;
  }
  MaxUser user;
  while (base.next(user)) finder.offer(user.raw.data());
  why = base.error();
  return why.empty();
}

}  // namespace

UserLookup find_users(const std::string& user_files, const std::set<std::string>& names,
                      int wait_ms) {
  UserLookup out;
  if (names.empty()) return out;
  Finder finder{names, out, {}};
  for (std::string path : user_file_list(user_files)) {
    if (auto other = find_in_other_case(path)) path = *other;
    std::string why;
    bool read = is_sqlite_user_base(path) ? read_user_base(path, finder, wait_ms, why)
                                          : read_record_file(path, finder, why);
    if (!read) {
      out.error = "[" + path + "]: " + why;
      break;
    }
    if (out.by_name.size() == names.size()) break;
  }
  finder.finish();
  return out;
}

}  // namespace velmor
