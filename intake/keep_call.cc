#include "intake/keep_call.h"

#include <cctype>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "formats/user_forms.h"
#include "platform/any_case.h"
#include "platform/file.h"
#include "store/store.h"

namespace velmor {
namespace {

// Reads the record from the start of the last-user file, classic or padded,
// into the classic layout; false when no whole record came.
bool read_last_user(File& file, KeptCall& call, size_t& want, size_t& got) {
  bool padded = last_user_form(file.size()) == UserForm::kPadded;
  uint8_t bytes[kPaddedUserSize];
  want = padded ? kPaddedUserSize : kMaxUserSize;
  got = file.read(bytes, want);
  if (got < want) return false;
  MaxUser user;
  if (padded) {
    decode_padded_user(bytes, user);
  } else {
    decode_max_user(bytes, user);
  }
  encode_max_user(user, call.record.data());
  return true;
}

// Keeps the call in the store, committed and flushed; kNotKept (reported)
// when the store cannot.
Keep keep_in_store(const KeptCall& call, const MaxUser& user) {
  Database* db = open_store();
  if (db && db->begin()) {
    Keeping keeping = keep_call(*db, call);
    if (db->commit()) {
      switch (keeping) {
        case Keeping::kKept:
          log_line("-Kept the call of %s on node %d [%s].", user.name, call.node, kStoreFile);
          return Keep::kKept;
        case Keeping::kAlreadyKept: return Keep::kAlreadyKept;
        case Keeping::kAlreadyTaken: return Keep::kAlreadyTaken;
      }
    }
  }
  run_error("Cannot keep the call of %s in the store %s; it is taken in now if this run can.",
            user.name, store_failure().c_str());
  the_store().clear_error();
  return Keep::kNotKept;
}

}  // namespace

bool is_maint_word(const std::string& path) {
  static constexpr char kMaint[] = "maint";
  if (path.size() != sizeof kMaint - 1) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[i])) != kMaint[i]) return false;
  }
  return true;
}

KeptLast keep_last_caller(const std::string& path, int node, int baud, bool local) {
  KeptLast kept;
  kept.path = path;
  if (is_maint_word(path)) return kept;
  if (auto other = find_in_other_case(path)) {
    log_line("?Last-user file [%s] not found, using [%s].", path.c_str(), other->c_str());
    kept.path = *other;
  }
  auto last_user = open_file(kept.path, OpenMode::kRead, Share::kDenyNone);
  if (!last_user) {
    kept.outcome = Keep::kMissing;
    return kept;
  }
  KeptCall& call = kept.call;
  call.node = node;
  call.baud = static_cast<uint32_t>(baud);
  call.local = local;
  stamp_now(call.kept_at);
  size_t want = 0, got = 0;
  if (!read_last_user(*last_user, call, want, got)) {
    // Half a record would store a caller made of leftovers.
    run_error("Error reading last-user file [%s]: %zu of %zu bytes, not a whole record; nobody "
              "is taken in.",
              kept.path.c_str(), got, want);
    kept.outcome = Keep::kCutShort;
    return kept;
  }
  last_user->close();
  MaxUser user;
  decode_max_user(call.record.data(), user);
  kept.outcome = keep_in_store(call, user);
  return kept;
}

}  // namespace velmor
