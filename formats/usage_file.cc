/*
 * Names a node's usage file and converts its image to and from bytes. Each slot is an in-use byte
 * followed by 24 hourly counts, in both directions.
 */
#include "formats/usage_file.h"

#include <cstdio>

#include "platform/coding.h"

namespace velmor {

// Node 10 gives USAGE0A.DAT: at least two upper-case hex digits.
std::string usage_file_name(int node) {
  char name[32];
  std::snprintf(name, sizeof name, "USAGE%02X.DAT", static_cast<unsigned>(node));
  return name;
}

UsageImage new_usage_image() {
  UsageImage image{};
  image[0].inuse = 1;
  image[1].inuse = 1;
  return image;
}

void decode_usage_image(const uint8_t* bytes, UsageImage& out) {
  for (size_t d = 0; d < kUsageSlots; ++d) {
    const uint8_t* p = bytes + d * kUsageDaySize;
    out[d].inuse = p[0];
    // Hour 23 starts at byte 93 of its slot.
    for (size_t h = 0; h < 24; ++h) out[d].minutes[h] = decode_i32(p + 1 + 4 * h);
  }
}

void encode_usage_image(const UsageImage& image, uint8_t* bytes) {
  for (size_t d = 0; d < kUsageSlots; ++d) {
    uint8_t* p = bytes + d * kUsageDaySize;
    p[0] = image[d].inuse;
    for (size_t h = 0; h < 24; ++h) encode_i32(p + 1 + 4 * h, image[d].minutes[h]);
  }
}

}  // namespace velmor
