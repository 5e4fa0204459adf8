// "INBOX%02X.DAT": per node, the calls kept and not yet taken in. A run
// keeps its node's call here first thing, before anything that may refuse
// the run, so that a call the BBS handed over survives every refusal; the
// first run that can takes it in. Entries are only ever appended; the file
// is emptied once every entry in it is taken in.
//
// An entry, little-endian: "VLKC", version (1), flags (bit 0: a local node,
// no usage recorded), node (u16), number (u32, one more than the node's
// entry before), the moment it was kept (day i32, seconds i32), speed (u32),
// the 240-byte caller record, CRC-32 of the bytes before it. An entry that
// does not check (cut short by a crash) ends what is read.
#ifndef VELMOR_FORMATS_CALL_INBOX_H_
#define VELMOR_FORMATS_CALL_INBOX_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "formats/max_user.h"

namespace velmor {

inline constexpr size_t kInboxEntrySize = 4 + 1 + 1 + 2 + 4 + 8 + 4 + kMaxUserSize + 4;  // 268

struct KeptCall {
  int node = 1;
  uint32_t number = 0;  // 0: not kept (a call read, but not in an inbox)
  Stamp kept_at;
  uint32_t baud = 0;
  bool local = false;
  std::array<uint8_t, kMaxUserSize> record{};  // the classic layout
};

// "INBOX%02X.DAT" of the node.
std::string inbox_file_name(int node);

std::string encode_kept_call(const KeptCall& call);
// None when the bytes are no whole entry of this layout.
std::optional<KeptCall> decode_kept_call(std::string_view bytes);

// The entries of an inbox's bytes, up to the first that does not check;
// `whole` is the length they take.
std::vector<KeptCall> decode_inbox(std::string_view bytes, size_t& whole);

}  // namespace velmor

#endif  // VELMOR_FORMATS_CALL_INBOX_H_
