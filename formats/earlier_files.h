// The files in which the version before the store kept its calls, read
// once, when a working folder is taken over into the store (they are
// removed then). Only read: nothing writes them any more.
//
// "velmor.ids", little-endian: "VLID", version (1 to 3), flags (bit 0: kept
// since the system's first run), entry count (u16); per entry node (u8),
// from version 2 flags (bit 0: a call is named, bit 1: a log call is
// named), name (36), calls, date and time (u16 each), from version 2 the
// last inbox entry taken in (u32), from version 3 the log call's name (36),
// calls, date and time; from version 3 the log count (u16) and per log its
// name's length (u16), name, position (u64 as two u32) and first record's
// CRC-32; last a CRC-32 of all the bytes before it.
//
// "INBOX%02X.DAT": entries of 268 bytes: "VLKC", version (1), flags (bit 0:
// a local node), node (u16), number (u32), the moment it was kept (day,
// seconds; i32 each), speed (u32), the 240-byte record, CRC-32.
//
// "velmor.cjn": "VLCL", version (1), the boot id's length (u8) and text;
// then units, each its length (u32), its bytes, its length again and a byte
// 'A' (applied) or 'P'. A unit: "VLCJ", version (4), flags, totalonfor,
// newusers (u32 each), per list (today's, yesterday's) its place and record
// count (u32 each), the count of files (u16), the boot id's length (u8) and
// text, the records, per file its name's length (u8), name, length (u32)
// and bytes; CRC-32.
//
// "velmor.rol": the moment of a roll-over under way (day, seconds; i32
// each) and whether today's list existed (u8); "USAGExx.DAT.rol" the
// rolled usage files.
#ifndef VELMOR_FORMATS_EARLIER_FILES_H_
#define VELMOR_FORMATS_EARLIER_FILES_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "formats/max_user.h"

namespace velmor {

inline constexpr char kEarlierIdsFile[] = "velmor.ids";
inline constexpr char kEarlierJournal[] = "velmor.cjn";
inline constexpr char kEarlierRollover[] = "velmor.rol";

// "INBOX%02X.DAT" of the node.
std::string earlier_inbox_name(int node);

// Who called when, as the earlier files name a call.
struct EarlierCallId {
  std::string name;
  uint16_t calls = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

struct EarlierLogPlace {
  uint64_t position = 0;
  uint32_t first_crc = 0;
};

struct EarlierIds {
  std::map<int, EarlierCallId> by_node;   // the last call taken in, per node
  std::map<int, uint32_t> kept;           // the last inbox entry taken in, per node
  std::map<int, EarlierCallId> log_last;  // the last call taken from a caller log, per node
  std::map<std::string, EarlierLogPlace> logs;
};

// None when the bytes are no whole file of this layout.
std::optional<EarlierIds> decode_earlier_ids(std::string_view bytes);

struct EarlierKept {
  int node = 1;
  uint32_t number = 0;
  Stamp kept_at;
  uint32_t baud = 0;
  bool local = false;
  std::array<uint8_t, kMaxUserSize> record{};
};

inline constexpr size_t kEarlierInboxEntrySize = 268;

// The whole entries of an inbox; an entry that does not check (cut short,
// damaged) is counted in `damaged` and passed over, the entries after it
// read all the same.
std::vector<EarlierKept> decode_earlier_inbox(std::string_view bytes, size_t& damaged);

struct EarlierUnit {
  std::array<std::string, 2> records;  // whole records for today's, yesterday's list
  std::vector<std::pair<std::string, std::string>> images;  // file name, bytes
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
};

// The whole units of a journal, in order; a unit cut short at the end was
// never committed and is not among them. A unit whose length checks at
// both ends but whose bytes do not is counted in `damaged` and passed over.
std::vector<EarlierUnit> decode_earlier_journal(std::string_view bytes, size_t& damaged);

struct EarlierRollover {
  Stamp moment;
  bool list_existed = false;
};

std::optional<EarlierRollover> decode_earlier_rollover(std::string_view bytes);

}  // namespace velmor

#endif  // VELMOR_FORMATS_EARLIER_FILES_H_
