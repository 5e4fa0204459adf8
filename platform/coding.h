// Little-endian fixed-width encoding of integers, and bounded fixed text
// fields, for every stored record layout.
#ifndef VELMOR_PLATFORM_CODING_H_
#define VELMOR_PLATFORM_CODING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor {

inline void encode_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void encode_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void encode_i16(uint8_t* p, int16_t v) { encode_u16(p, static_cast<uint16_t>(v)); }
inline void encode_i32(uint8_t* p, int32_t v) { encode_u32(p, static_cast<uint32_t>(v)); }

inline uint16_t decode_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t decode_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t decode_i16(const uint8_t* p) { return static_cast<int16_t>(decode_u16(p)); }
inline int32_t decode_i32(const uint8_t* p) { return static_cast<int32_t>(decode_u32(p)); }

// A text field of `width` bytes holds its text up to the first NUL, or the
// whole width when there is none.
inline std::string_view decode_text(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

// Writes `text` into a field of `width` bytes: at most width - 1 bytes of
// text, the rest NUL.
inline void encode_text(uint8_t* p, size_t width, std::string_view text) {
  size_t n = text.size() < width ? text.size() : width - 1;
  for (size_t i = 0; i < width; ++i)
    p[i] = i < n ? static_cast<uint8_t>(text[i]) : 0;
}

// The number that the two hex digits of a node's file name give ("0a" and
// "0A" are 10); -1 when `two` is not two hex digits.
inline int decode_hex_pair(std::string_view two) {
  if (two.size() != 2) return -1;
  int n = 0;
  for (char c : two) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return -1;
    n = n * 16 + digit;
  }
  return n;
}

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CODING_H_
