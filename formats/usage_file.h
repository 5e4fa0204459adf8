// Node usage files "USAGE%02X.DAT": 91 days of 97 bytes, each an in-use byte
// and 24 signed 32-bit minute counters, one per hour. Slot 0 is tomorrow
// (kept empty), slot 1 today, slot k the day k - 1 days ago.
#ifndef VELMOR_FORMATS_USAGE_FILE_H_
#define VELMOR_FORMATS_USAGE_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

inline constexpr size_t kUsageSlots = 91;
inline constexpr size_t kUsageDaySize = 97;
inline constexpr size_t kUsageFileSize = kUsageSlots * kUsageDaySize;  // 8827
inline constexpr int kMaxNodes = 255;

struct UsageDay {
  uint8_t inuse = 0;
  std::array<int32_t, 24> minutes{};
};

using UsageImage = std::array<UsageDay, kUsageSlots>;

// "USAGE%02X.DAT" of the node.
std::string usage_file_name(int node);

// A new file: every byte 0 but the in-use bytes of slots 0 and 1.
UsageImage new_usage_image();

void decode_usage_image(const uint8_t* bytes, UsageImage& out);  // 8827 bytes
void encode_usage_image(const UsageImage& image, uint8_t* bytes);

}  // namespace velmor

#endif  // VELMOR_FORMATS_USAGE_FILE_H_
