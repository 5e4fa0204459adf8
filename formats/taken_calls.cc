#include "formats/taken_calls.h"

#include <vector>

#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/file.h"

namespace velmor {
namespace {

constexpr char kMagic[4] = {'V', 'L', 'I', 'D'};
constexpr uint8_t kVersion = 2;
constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySizeV1 = 1 + kNameWidth + 2 + 2 + 2;  // 43
constexpr size_t kEntrySize = 1 + 1 + kNameWidth + 2 + 2 + 2 + 4;  // 48
constexpr uint8_t kNamesCall = 1;
constexpr size_t kCrcSize = 4;
constexpr uint8_t kSinceFirstRun = 1;
// Far more than 255 nodes' entries: a file that claims more is damaged.
constexpr int64_t kMaxFileSize = 64 * 1024;

}  // namespace

CallId call_id_of(const MaxUser& caller) {
  return CallId{caller.name, caller.calls, caller.date, caller.time};
}

std::string encode_taken_calls(const TakenCalls& taken) {
  std::map<int, bool> nodes;
  for (const auto& entry : taken.by_node) nodes[entry.first] = true;
  for (const auto& entry : taken.kept) nodes[entry.first] = true;
  std::vector<uint8_t> bytes(kHeaderSize + nodes.size() * kEntrySize + kCrcSize);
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
    *p++ = static_cast<uint8_t>(node);
    *p++ = id != taken.by_node.end() ? kNamesCall : 0;
    if (id != taken.by_node.end()) {
      encode_text(p, kNameWidth, id->second.name);
      encode_u16(p + kNameWidth, id->second.calls);
      encode_u16(p + kNameWidth + 2, id->second.date);
      encode_u16(p + kNameWidth + 4, id->second.time);
    }
    p += kNameWidth + 6;
    encode_u32(p, kept != taken.kept.end() ? kept->second : 0);
    p += 4;
  }
  encode_u32(p, crc32(bytes.data(), static_cast<size_t>(p - bytes.data())));
  return std::string(bytes.begin(), bytes.end());
}

std::optional<TakenCalls> decode_taken_calls(std::string_view text) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  if (text.size() < kHeaderSize + kCrcSize) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (b[i] != static_cast<uint8_t>(kMagic[i])) return std::nullopt;
  if (b[4] != 1 && b[4] != kVersion) return std::nullopt;
  bool v1 = b[4] == 1;
  size_t entry_size = v1 ? kEntrySizeV1 : kEntrySize;
  size_t count = decode_u16(b + 6);
  if (text.size() != kHeaderSize + count * entry_size + kCrcSize) return std::nullopt;
  size_t body = text.size() - kCrcSize;
  if (decode_u32(b + body) != crc32(b, body)) return std::nullopt;
  TakenCalls taken;
  taken.since_first_run = (b[5] & kSinceFirstRun) != 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = b + kHeaderSize + i * entry_size;
    int node = e[0];
    if (node == 0) return std::nullopt;
    bool names_call = v1 || (e[1] & kNamesCall) != 0;
    const uint8_t* f = v1 ? e + 1 : e + 2;
    if (names_call) {
      CallId id;
      id.name = std::string(decode_text(f, kNameWidth));
      id.calls = decode_u16(f + kNameWidth);
      id.date = decode_u16(f + kNameWidth + 2);
      id.time = decode_u16(f + kNameWidth + 4);
      taken.by_node[node] = id;
    }
    if (!v1) {
      uint32_t kept = decode_u32(f + kNameWidth + 6);
      if (kept != 0) taken.kept[node] = kept;
    }
  }
  return taken;
}

TakenFile read_taken_calls(TakenCalls& out) {
  out = TakenCalls{};
  if (!file_exists(kTakenCallsFile)) return TakenFile::kMissing;
  auto file = open_file(kTakenCallsFile, OpenMode::kRead, Share::kDenyNone);
  if (!file) return TakenFile::kDamaged;
  int64_t size = file->size();
  if (size < 0 || size > kMaxFileSize) return TakenFile::kDamaged;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return TakenFile::kDamaged;
  auto taken = decode_taken_calls(bytes);
  if (!taken) return TakenFile::kDamaged;
  out = *taken;
  return TakenFile::kRead;
}

}  // namespace velmor
