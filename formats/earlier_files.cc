#include "formats/earlier_files.h"

#include <cstdio>
#include <cstring>

#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

constexpr size_t kIdSize = kNameWidth + 2 + 2 + 2;
constexpr size_t kCrcSize = 4;
constexpr size_t kUnitHeadSize = 4 + 1 + 1 + 4 + 4 + 2 * (4 + 4) + 2 + 1;
constexpr uint32_t kMostRecords = 1u << 20;

bool magic(const uint8_t* p, const char (&m)[5]) { return std::memcmp(p, m, 4) == 0; }

bool crc_checks(const uint8_t* b, size_t size) {
  return size >= kCrcSize && decode_u32(b + size - kCrcSize) == crc32(b, size - kCrcSize);
}

EarlierCallId id_at(const uint8_t* p) {
  EarlierCallId id;
  id.name = std::string(decode_text(p, kNameWidth));
  id.calls = decode_u16(p + kNameWidth);
  id.date = decode_u16(p + kNameWidth + 2);
  id.time = decode_u16(p + kNameWidth + 4);
  return id;
}

std::optional<EarlierUnit> decode_unit(const uint8_t* b, size_t size) {
  if (size < kUnitHeadSize + kCrcSize || !magic(b, "VLCJ") || b[4] != 4 || !crc_checks(b, size))
    return std::nullopt;
  EarlierUnit unit;
  const uint8_t* end = b + size - kCrcSize;
  const uint8_t* p = b + 6;
  unit.totalonfor = decode_u32(p);
  unit.newusers = decode_u32(p + 4);
  p += 8;
  uint32_t counts[2];
  for (uint32_t& count : counts) {
    count = decode_u32(p + 4);
    p += 8;
    if (count > kMostRecords) return std::nullopt;
  }
  size_t files = decode_u16(p);
  p += 2;
  size_t boot = *p++;
  if (static_cast<size_t>(end - p) < boot) return std::nullopt;
  p += boot;
  for (size_t i = 0; i < 2; ++i) {
    size_t n = size_t{counts[i]} * kMaxUserSize;
    if (static_cast<size_t>(end - p) < n) return std::nullopt;
    unit.records[i].assign(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  for (size_t i = 0; i < files; ++i) {
    if (end - p < 1) return std::nullopt;
    size_t name_size = *p++;
    if (name_size == 0 || static_cast<size_t>(end - p) < name_size + 4) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(p), name_size);
    p += name_size;
    size_t n = decode_u32(p);
    p += 4;
    if (static_cast<size_t>(end - p) < n) return std::nullopt;
    // Only a plain name of the working folder.
    if (name.find('/') != std::string::npos || name[0] == '.') return std::nullopt;
    unit.images.emplace_back(std::move(name), std::string(reinterpret_cast<const char*>(p), n));
    p += n;
  }
  if (p != end) return std::nullopt;
  return unit;
}

}  // namespace

std::string earlier_inbox_name(int node) {
  char name[16];
  std::snprintf(name, sizeof name, "INBOX%02X.DAT", static_cast<unsigned>(node & 0xFF));
  return name;
}

std::optional<EarlierIds> decode_earlier_ids(std::string_view text) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  constexpr size_t kHead = 8;
  if (text.size() < kHead + kCrcSize || !magic(b, "VLID")) return std::nullopt;
  uint8_t version = b[4];
  if (version < 1 || version > 3) return std::nullopt;
  size_t entry_size = version == 1 ? 1 + kIdSize : version == 2 ? 2 + kIdSize + 4
                                                                : 2 + kIdSize + 4 + kIdSize;
  size_t count = decode_u16(b + 6);
  size_t entries_end = kHead + count * entry_size;
  if (text.size() < entries_end + kCrcSize || !crc_checks(b, text.size())) return std::nullopt;
  if (version < 3 && text.size() != entries_end + kCrcSize) return std::nullopt;
  EarlierIds ids;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = b + kHead + i * entry_size;
    int node = e[0];
    if (node == 0) return std::nullopt;
    bool names_call = version == 1 || (e[1] & 1) != 0;
    const uint8_t* f = version == 1 ? e + 1 : e + 2;
    if (names_call) ids.by_node[node] = id_at(f);
    if (version >= 2 && decode_u32(f + kIdSize) != 0) ids.kept[node] = decode_u32(f + kIdSize);
    if (version == 3 && (e[1] & 2) != 0) ids.log_last[node] = id_at(f + kIdSize + 4);
  }
  if (version < 3) return ids;
  size_t body = text.size() - kCrcSize;
  size_t at = entries_end;
  if (body - at < 2) return std::nullopt;
  size_t logs = decode_u16(b + at);
  at += 2;
  for (size_t i = 0; i < logs; ++i) {
    if (body - at < 2) return std::nullopt;
    size_t n = decode_u16(b + at);
    if (body - at < 2 + n + 12) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(b + at + 2), n);
    at += 2 + n;
    EarlierLogPlace place;
    place.position = decode_u32(b + at) | (uint64_t{decode_u32(b + at + 4)} << 32);
    place.first_crc = decode_u32(b + at + 8);
    at += 12;
    ids.logs[name] = place;
  }
  if (at != body) return std::nullopt;
  return ids;
}

std::vector<EarlierKept> decode_earlier_inbox(std::string_view bytes, size_t& damaged) {
  std::vector<EarlierKept> out;
  damaged = 0;
  for (size_t at = 0; at < bytes.size(); at += kEarlierInboxEntrySize) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    if (bytes.size() - at < kEarlierInboxEntrySize || !magic(p, "VLKC") || p[4] != 1 ||
        !crc_checks(p, kEarlierInboxEntrySize)) {
      ++damaged;
      continue;
    }
    EarlierKept call;
    call.local = (p[5] & 1) != 0;
    call.node = decode_u16(p + 6);
    call.number = decode_u32(p + 8);
    call.kept_at = {decode_i32(p + 12), decode_i32(p + 16)};
    call.baud = decode_u32(p + 20);
    std::memcpy(call.record.data(), p + 24, kMaxUserSize);
    if (call.node < 1 || call.node > 255 || call.number == 0) {
      ++damaged;
      continue;
    }
    out.push_back(call);
  }
  return out;
}

std::vector<EarlierUnit> decode_earlier_journal(std::string_view text, size_t& damaged) {
  std::vector<EarlierUnit> units;
  damaged = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  if (text.size() < 6 || !magic(b, "VLCL") || b[4] != 1 || text.size() < size_t{6} + b[5])
    return units;
  size_t at = 6 + size_t{b[5]};
  while (text.size() - at >= 4) {
    size_t n = decode_u32(b + at);
    if (n > text.size() - at - 4 || text.size() - at - 4 - n < 5) break;
    char state = static_cast<char>(b[at + 4 + n + 4]);
    if (decode_u32(b + at + 4 + n) != n || (state != 'A' && state != 'P')) break;
    if (auto unit = decode_unit(b + at + 4, n)) {
      units.push_back(std::move(*unit));
    } else {
      ++damaged;
    }
    at += 4 + n + 5;
  }
  return units;
}

std::optional<EarlierRollover> decode_earlier_rollover(std::string_view bytes) {
  if (bytes.size() != 9) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  EarlierRollover roll;
  roll.moment = {decode_i32(p), decode_i32(p + 4)};
  roll.list_existed = p[8] != 0;
  if (!stamp_valid(roll.moment)) return std::nullopt;
  return roll;
}

}  // namespace velmor
