// A 64-bit hash of a file's bytes, for telling whether a file still holds
// what was written to it: quick over megabytes, not meant to withstand
// anyone trying to collide it.
#ifndef VELMOR_PLATFORM_CONTENT_HASH_H_
#define VELMOR_PLATFORM_CONTENT_HASH_H_

#include <cstddef>
#include <cstdint>

namespace velmor {

uint64_t content_hash(const uint8_t* data, size_t n);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CONTENT_HASH_H_
