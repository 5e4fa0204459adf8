// CRC-32 (the polynomial of zlib and Ethernet), for files of our own that
// must tell a damaged copy from a whole one.
#ifndef VELMOR_PLATFORM_CRC32_H_
#define VELMOR_PLATFORM_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace velmor {

uint32_t crc32(const uint8_t* data, size_t n);
// The CRC-32 of what `crc` was taken over followed by the n bytes: crc32 of
// a whole is crc32_more of its pieces, begun with 0.
uint32_t crc32_more(uint32_t crc, const uint8_t* data, size_t n);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CRC32_H_
