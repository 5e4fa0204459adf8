// "velmor.ids": for each node, the last call taken in. A call is named by
// the node and what the node's last-user file says of it: the caller's
// name, the number of calls and the log-on date and time words. The BBS
// rewrites that file at every log-off and the number of calls grows by one
// with every call, so these tell any two calls apart, also when a clock
// going back repeats a log-on time. A run takes a caller in exactly when
// the node's entry does not name the call.
//
// Beside it, per node, the number of the last entry of the node's inbox
// (call_inbox.h) taken in: entries up to it are taken in, whatever the inbox
// still holds; and the last call taken in from the BBS's caller log, as the
// log names it: the node's earlier calls in the log are taken in. Per caller
// log, how far it has been read, and a CRC-32 of its first record, which
// tells the same log from one begun anew.
//
// Layout, little-endian: "VLID", version (3), flags (bit 0: kept since the
// system's first run, so a node without an entry has never had a call taken
// in), entry count (u16); then per entry node (u8), flags (bit 0: a call is
// named, bit 1: a log call is named), name (36 bytes), calls (u16), date
// (u16), time (u16), the last inbox entry taken in (u32), the log call's
// name (36), calls, date and time (u16 each); then the log count (u16) and
// per log the length of its name (u16), the name, the position (u32 low, u32
// high) and the first record's CRC-32 (u32); then a CRC-32 of all the bytes
// before it. Version 2 has neither the log call nor the logs; version 1
// entries lack the flags and the inbox entry too.
#ifndef VELMOR_FORMATS_TAKEN_CALLS_H_
#define VELMOR_FORMATS_TAKEN_CALLS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "formats/max_user.h"

namespace velmor {

inline constexpr char kTakenCallsFile[] = "velmor.ids";

struct CallId {
  std::string name;
  uint16_t calls = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  bool operator==(const CallId&) const = default;
};

// The call as the last-user record names it (before anything is changed in
// the record).
CallId call_id_of(const MaxUser& caller);

// Whether `a` and `b` name one call: the same number of calls, log-on date
// and log-on minute, and names equal (or `alias` equal to `a`'s name, when
// the BBS names its callers by their aliases).
bool same_call(const CallId& a, const CallId& b, std::string_view alias = {});

// How far a caller log has been taken in.
struct LogPlace {
  uint64_t position = 0;   // bytes: whole records only
  uint32_t first_crc = 0;  // of its first record, once it has one
  bool operator==(const LogPlace&) const = default;
};

struct TakenCalls {
  bool since_first_run = false;
  std::map<int, CallId> by_node;   // nodes 1..255
  std::map<int, uint32_t> kept;    // the last inbox entry taken in, per node
  std::map<int, CallId> log_last;  // the last call taken in from a caller log, per node
  std::map<std::string, LogPlace> logs;  // by the log's file name
  bool operator==(const TakenCalls&) const = default;
};

std::string encode_taken_calls(const TakenCalls& taken);
// None when the bytes are not a whole file of this layout.
std::optional<TakenCalls> decode_taken_calls(std::string_view bytes);

enum class TakenFile { kMissing, kDamaged, kRead };

// Reads the file; a missing or damaged one gives an empty record and says
// which.
TakenFile read_taken_calls(TakenCalls& out);

}  // namespace velmor

#endif  // VELMOR_FORMATS_TAKEN_CALLS_H_
