#include "platform/content_hash.h"

#include "platform/coding.h"

namespace velmor {
namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

uint64_t mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * kMultiplier;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t content_hash(const uint8_t* data, size_t n) {
  // Eight bytes a step, little-endian whatever the machine; the length goes
  // in too, so that trailing zeros count.
  uint64_t h = mix(0x243F6A8885A308D3u, n);
  for (; n >= 8; n -= 8, data += 8)
    h = mix(h, decode_u32(data) | uint64_t{decode_u32(data + 4)} << 32);
  uint64_t tail = 0;
  for (size_t i = 0; i < n; ++i) tail |= uint64_t{data[i]} << (8 * i);
  return mix(h, tail);
}

}  // namespace velmor
