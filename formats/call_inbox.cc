/*
 * Turns a kept call into a fixed-size entry and back, and reads a run of such entries from a
 * string. Encoding ends with a checksum over everything before it, and decoding returns a call
 * only if the size, mark, version, checksum and value ranges all hold. decode_inbox steps through
 * the bytes on top of decode_kept_call and reports how far the good entries reach.
 */
#include "formats/call_inbox.h"

#include <cstdio>
#include <cstring>

#include "platform/coding.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

constexpr char kMagic[4] = {'V', 'L', 'K', 'C'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kLocal = 1;

}  // namespace

std::string inbox_file_name(int node) {
  char name[16];
  std::snprintf(name, sizeof name, "INBOX%02X.DAT", static_cast<unsigned>(node & 0xFF));
  return name;
}

std::string encode_kept_call(const KeptCall& call) {
  std::string out(kInboxEntrySize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, kMagic, 4);
  p[4] = kVersion;
  p[5] = call.local ? kLocal : 0;
  encode_u16(p + 6, static_cast<uint16_t>(call.node));
  encode_u32(p + 8, call.number);
  encode_i32(p + 12, call.kept_at.day);
  encode_i32(p + 16, call.kept_at.secs);
  encode_u32(p + 20, call.baud);
  std::memcpy(p + 24, call.record.data(), kMaxUserSize);
  size_t body = kInboxEntrySize - 4;
  // The checksum goes in last because it covers the 264 bytes before it, the record included.
  encode_u32(p + body, crc32(p, body));
  return out;
}

std::optional<KeptCall> decode_kept_call(std::string_view bytes) {
  // The exact size comes first: every fixed offset below relies on it.
  if (bytes.size() != kInboxEntrySize) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(p, kMagic, 4) != 0 || p[4] != kVersion) return std::nullopt;
  size_t body = kInboxEntrySize - 4;
  if (decode_u32(p + body) != crc32(p, body)) return std::nullopt;
  KeptCall call;
  call.local = (p[5] & kLocal) != 0;
  call.node = decode_u16(p + 6);
  call.number = decode_u32(p + 8);
  call.kept_at = {decode_i32(p + 12), decode_i32(p + 16)};
  call.baud = decode_u32(p + 20);
  std::memcpy(call.record.data(), p + 24, kMaxUserSize);
  // A matching checksum only shows the bytes are as written; an entry encoded with node 0 or
  // number 0 still ends here.
  if (call.node < 1 || call.node > 255 || call.number == 0) return std::nullopt;
  return call;
}

std::vector<KeptCall> decode_inbox(std::string_view bytes, size_t& whole) {
  std::vector<KeptCall> calls;
  whole = 0;
  // `whole` never passes the size, so the unsigned subtraction cannot wrap.
  while (bytes.size() - whole >= kInboxEntrySize) {
    auto call = decode_kept_call(bytes.substr(whole, kInboxEntrySize));
    if (!call) break;
    calls.push_back(*call);
    whole += kInboxEntrySize;
  }
  return calls;
}

}  // namespace velmor
