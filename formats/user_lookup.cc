/*
 * Looks up a set of names in the listed user files, going through each file at most once. Both
 * readers, for SQLite bases and for record files, hand classic records to one Finder. It puts name
 * matches into the result at once but holds alias matches back, so finish must run after the last
 * file.
 */
#include "formats/user_lookup.h"

#include <cerrno>

#include "formats/sqlite_user_base.h"
#include "formats/user_forms.h"
#include "formats/user_record_reader.h"
#include "platform/any_case.h"
#include "platform/file.h"

namespace velmor {
namespace {

struct Finder {
  const std::set<std::string>& names;
  UserLookup& out;
  // Kept apart because a later record, even in a later file, may have the same text as its real
  // name, and that user must win.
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

// A user file of packed or padded records, read as the user scan reads it.
bool read_record_file(const std::string& path, Finder& finder, std::string& why) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) {
    why = describe_error(errno);
    return false;
  }
  uint8_t head[kMaxUserSize] = {};
  // Only tells the form; the reader seeks to 0 itself on its first fetch, so the moved file
  // position does no harm.
  size_t count = file->read(head, sizeof head);
  bool padded = user_file_form(head, count) == UserForm::kPadded;
  UserRecordReader reader(*file, padded ? kPaddedUserSize : kMaxUserSize);
  const uint8_t* record = reader.read_at(0, count);
  // In an empty file `record` is null here; the length is then 240 and the loop below ends at its
  // first fetch.
  uint64_t length = padded ? kPaddedUserSize : user_record_length(record, count);
  uint8_t classic[kMaxUserSize];
  // Steps by the stride but decodes only the classic part: with 460-byte records it takes 240
  // bytes at 0, 460, 920 and so on.
  for (uint64_t offset = 0; (record = reader.read_at(offset, count)); offset += length) {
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
  // The loop ends both at the last user and on a failure; only the error text tells the two apart.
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
      // Later files are not tried, but what was found so far is still returned beside the error,
      // aliases included.
      break;
    }
    // Counts name matches only: a caller found just by alias keeps the search going through the
    // remaining files.
    if (out.by_name.size() == names.size()) break;
  }
  finder.finish();
  return out;
}

}  // namespace velmor
