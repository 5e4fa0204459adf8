#include "intake/keep_call.h"

#include <cctype>
#include <cerrno>
#include <optional>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "formats/taken_calls.h"
#include "formats/user_forms.h"
#include "platform/any_case.h"
#include "platform/file.h"

namespace velmor {
namespace {

// Another run takes the inbox's lock only to read or empty it: a moment.
constexpr int kInboxTries = 100;  // of 100 ms

std::optional<File> lock_inbox(const std::string& name) {
  for (int tries = 0;; ++tries) {
    auto file = open_file(name, OpenMode::kCreateKeep, Share::kDenyReadWrite);
    if (file || errno != EWOULDBLOCK || tries == kInboxTries) return file;
    sleep_ms(100);
  }
}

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

bool same_call(const KeptCall& a, const CallId& id) {
  MaxUser user;
  decode_max_user(a.record.data(), user);
  return call_id_of(user) == id;
}

// Appends the call to the inbox, after its last whole entry, and flushes it.
// False (errno set) when that could not be done.
bool append_call(File& inbox, size_t whole, const KeptCall& call, bool made) {
  std::string bytes = encode_kept_call(call);
  if (!inbox.truncate(static_cast<int64_t>(whole)) || !inbox.seek(static_cast<int64_t>(whole)) ||
      !inbox.write(bytes.data(), bytes.size()) || !inbox.sync()) {
    int error = errno;
    inbox.truncate(static_cast<int64_t>(whole));
    errno = error;
    return false;
  }
  // A new file's name must outlast a power cut as well as its bytes.
  return !made || sync_folder(".");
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
  CallId id = call_id_of(user);

  std::string name = inbox_file_name(node);
  bool made = !file_exists(name);
  call.number = 0;
  auto inbox = lock_inbox(name);
  // Read under the inbox's lock: a run empties an inbox only after its
  // "velmor.ids" is in place, so the number given here follows every entry
  // taken in. Written by whole renames, the file needs no run lock: it is
  // one run's or the next's, and the run that takes calls in asks again.
  TakenCalls taken;
  read_taken_calls(taken);
  auto named = taken.by_node.find(node);
  if (named != taken.by_node.end() && named->second == id) {
    kept.outcome = Keep::kAlreadyTaken;
    return kept;
  }
  std::string why;
  if (inbox) {
    int64_t size = inbox->size();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    bytes.resize(inbox->read(bytes.data(), bytes.size()));
    size_t whole = 0;
    auto entries = decode_inbox(bytes, whole);
    uint32_t last = taken.kept.count(node) ? taken.kept[node] : 0;
    for (const KeptCall& entry : entries) {
      if (same_call(entry, id)) {
        kept.outcome = Keep::kAlreadyKept;
        return kept;
      }
      if (entry.number > last) last = entry.number;
    }
    call.number = last + 1;
    if (append_call(*inbox, whole, call, made)) {
      log_line("-Kept the call of %s on node %d [%s].", user.name, node, name.c_str());
      kept.outcome = Keep::kKept;
      return kept;
    }
  }
  // The number it would have had stays: taken in by this run, it counts as
  // that entry, as it would have after a keep.
  why = describe_error(errno);
  kept.outcome = Keep::kNotKept;
  run_error("Cannot keep the call of %s in [%s]: %s; it is taken in now if this run can.",
            user.name, name.c_str(), why.c_str());
  return kept;
}

}  // namespace velmor
