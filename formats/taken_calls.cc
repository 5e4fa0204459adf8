/*
 * Turns the record of calls already taken in into the bytes of "velmor.ids" and back, and decides
 * whether two names mean the same call. The encoder writes the current version only, while the
 * decoder also accepts the two earlier ones and yields either a complete record or nothing.
 * read_taken_calls puts the file access around the decoder and reports a missing file apart from
 * an unusable one. The size constants are shared by both directions, so a change of layout has to
 * be made in both.
 */
#include "formats/taken_calls.h"

#include <algorithm>
#include <vector>

#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/file.h"

namespace velmor {
namespace {

constexpr char kMagic[4] = {'V', 'L', 'I', 'D'};
constexpr uint8_t kVersion = 3;
constexpr size_t kHeaderSize = 8;
// 36 bytes of name and three u16 words, 42 in all.
constexpr size_t kIdSize = kNameWidth + 2 + 2 + 2;
constexpr size_t kEntrySizeV1 = 1 + kIdSize;              // 43
constexpr size_t kEntrySizeV2 = 1 + 1 + kIdSize + 4;      // 48
constexpr size_t kEntrySize = kEntrySizeV2 + kIdSize;     // 90
constexpr size_t kLogSize = 2 + 4 + 4 + 4;                // and the name
constexpr uint8_t kNamesCall = 1;
constexpr uint8_t kNamesLogCall = 2;
constexpr size_t kCrcSize = 4;
constexpr uint8_t kSinceFirstRun = 1;
// Far more than 255 nodes' entries and logs: a file that claims more is
// damaged.
constexpr int64_t kMaxFileSize = 256 * 1024;

// Writes the 42 bytes that get_id reads back at the same offsets.
void put_id(uint8_t* p, const CallId& id) {
  encode_text(p, kNameWidth, id.name);
  encode_u16(p + kNameWidth, id.calls);
  encode_u16(p + kNameWidth + 2, id.date);
  encode_u16(p + kNameWidth + 4, id.time);
}

CallId get_id(const uint8_t* p) {
  CallId id;
  id.name = std::string(decode_text(p, kNameWidth));
  id.calls = decode_u16(p + kNameWidth);
  id.date = decode_u16(p + kNameWidth + 2);
  id.time = decode_u16(p + kNameWidth + 4);
  return id;
}

}  // namespace

CallId call_id_of(const MaxUser& caller) {
  return CallId{caller.name, caller.calls, caller.date, caller.time};
}

// Shifting the time by five drops the seconds: 0x0E80 and 0x0E9D both give 0x74, which is 01:52.
// The alias is compared with a's name only, so the order of the arguments matters when one is
// given.
bool same_call(const CallId& a, const CallId& b, std::string_view alias) {
  return a.calls == b.calls && a.date == b.date && (a.time >> 5) == (b.time >> 5) &&
         (a.name == b.name || (!alias.empty() && a.name == alias));
}

std::string encode_taken_calls(const TakenCalls& taken) {
  // Used as a sorted set: a node found in several maps still gets one entry, and entries come out
  // in ascending order.
  std::map<int, bool> nodes;
  for (const auto& entry : taken.by_node) nodes[entry.first] = true;
  for (const auto& entry : taken.kept) nodes[entry.first] = true;
  for (const auto& entry : taken.log_last) nodes[entry.first] = true;
  size_t logs = 0;
  for (const auto& entry : taken.logs) logs += kLogSize + std::min<size_t>(entry.first.size(), 0xFFFF);
  // This size must match what the steps below write, with the same 0xFFFF cap on names. The zero
  // fill stands in for any call that is not named.
  std::vector<uint8_t> bytes(kHeaderSize + nodes.size() * kEntrySize + 2 + logs + kCrcSize);
  uint8_t* p = bytes.data();
  for (char c : kMagic) *p++ = static_cast<uint8_t>(c);
  *p++ = kVersion;
  *p++ = taken.since_first_run ? kSinceFirstRun : 0;
  encode_u16(p, static_cast<uint16_t>(nodes.size()));
  p += 2;
  for (const auto& entry : nodes) {
    int node = entry.first;
    auto id = taken.by_node.find(node);
    auto kept = taken.kept.find(node);
    auto log = taken.log_last.find(node);
    *p++ = static_cast<uint8_t>(node);
    *p++ = static_cast<uint8_t>((id != taken.by_node.end() ? kNamesCall : 0) |
                                (log != taken.log_last.end() ? kNamesLogCall : 0));
    if (id != taken.by_node.end()) put_id(p, id->second);
    // Moves on even when no call was written, since entries have a fixed width.
    p += kIdSize;
    // 0 means no inbox entry, so a stored 0 comes back as an absent one.
    encode_u32(p, kept != taken.kept.end() ? kept->second : 0);
    p += 4;
    if (log != taken.log_last.end()) put_id(p, log->second);
    p += kIdSize;
  }
  encode_u16(p, static_cast<uint16_t>(taken.logs.size()));
  p += 2;
  for (const auto& [name, place] : taken.logs) {
    size_t n = std::min<size_t>(name.size(), 0xFFFF);
    encode_u16(p, static_cast<uint16_t>(n));
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), p + 2);
    p += 2 + n;
    // The 64-bit position goes out low half first: 384 + 2^32 is written as 384 and then 1.
    encode_u32(p, static_cast<uint32_t>(place.position));
    encode_u32(p + 4, static_cast<uint32_t>(place.position >> 32));
    encode_u32(p + 8, place.first_crc);
    p += 12;
  }
  encode_u32(p, crc32(bytes.data(), static_cast<size_t>(p - bytes.data())));
  return std::string(bytes.begin(), bytes.end());
}

std::optional<TakenCalls> decode_taken_calls(std::string_view text) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  // Makes the fixed header reads below and the subtraction for body valid.
  if (text.size() < kHeaderSize + kCrcSize) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (b[i] != static_cast<uint8_t>(kMagic[i])) return std::nullopt;
  uint8_t version = b[4];
  if (version < 1 || version > kVersion) return std::nullopt;
  bool v1 = version == 1;
  size_t entry_size = v1 ? kEntrySizeV1 : version == 2 ? kEntrySizeV2 : kEntrySize;
  size_t count = decode_u16(b + 6);
  size_t entries_end = kHeaderSize + count * entry_size;
  // Earlier versions end right after their entries, so their size must fit exactly. Version 3 has
  // logs of varying length and gets its exact check at the end.
  if (version < 3 && text.size() != entries_end + kCrcSize) return std::nullopt;
  if (text.size() < entries_end + kCrcSize) return std::nullopt;
  size_t body = text.size() - kCrcSize;
  if (decode_u32(b + body) != crc32(b, body)) return std::nullopt;
  TakenCalls taken;
  taken.since_first_run = (b[5] & kSinceFirstRun) != 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = b + kHeaderSize + i * entry_size;
    int node = e[0];
    if (node == 0) return std::nullopt;
    bool names_call = v1 || (e[1] & kNamesCall) != 0;
    // Version 1 has no flags byte, so its call starts one byte earlier and is always named.
    const uint8_t* f = v1 ? e + 1 : e + 2;
    if (names_call) taken.by_node[node] = get_id(f);
    if (!v1) {
      uint32_t kept = decode_u32(f + kIdSize);
      if (kept != 0) taken.kept[node] = kept;
    }
    if (version >= 3 && (e[1] & kNamesLogCall) != 0) taken.log_last[node] = get_id(f + kIdSize + 4);
  }
  if (version < 3) return taken;
  size_t at = entries_end;
  // body is at least entries_end after the size check, so this difference cannot wrap around.
  if (body - at < 2) return std::nullopt;
  size_t logs = decode_u16(b + at);
  at += 2;
  for (size_t i = 0; i < logs; ++i) {
    if (body - at < 2) return std::nullopt;
    size_t n = decode_u16(b + at);
    // kLogSize includes the two length bytes, so the test is made before at moves past them.
    if (body - at < kLogSize + n) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(b + at + 2), n);
    at += 2 + n;
    LogPlace place;
    place.position = decode_u32(b + at) | (uint64_t{decode_u32(b + at + 4)} << 32);
    place.first_crc = decode_u32(b + at + 8);
    at += 12;
    taken.logs[name] = place;
  }
  // Bytes left between the last log and the CRC mean that the counts do not describe the file.
  if (at != body) return std::nullopt;
  return taken;
}

TakenFile read_taken_calls(TakenCalls& out) {
  // Emptied first, so that no early return leaves the caller's old entries behind.
  out = TakenCalls{};
  if (!file_exists(kTakenCallsFile)) return TakenFile::kMissing;
  auto file = open_file(kTakenCallsFile, OpenMode::kRead, Share::kDenyNone);
  if (!file) return TakenFile::kDamaged;
  int64_t size = file->size();
  // Checked before the buffer is allocated, so a bad size cannot ask for a huge one.
  if (size < 0 || size > kMaxFileSize) return TakenFile::kDamaged;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return TakenFile::kDamaged;
  auto taken = decode_taken_calls(bytes);
  if (!taken) return TakenFile::kDamaged;
  out = *taken;
  return TakenFile::kRead;
}

}  // namespace velmor
