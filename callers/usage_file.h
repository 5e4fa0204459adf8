// Node usage files "USAGE%02X.DAT": 91 days of 97 bytes, each an in-use byte
// and 24 signed 32-bit minute counters, one per hour. Slot 0 is tomorrow
// (kept empty), slot 1 today, slot k the day k - 1 days ago.
#ifndef VELMOR_CALLERS_USAGE_FILE_H_
#define VELMOR_CALLERS_USAGE_FILE_H_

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

// Spreads a call's minutes over the hours of `image` from hour:minute of
// day slot `start_slot` on, moving to the slot before at each midnight, and
// adds the "  Day[%d]" and "  Hr[%d,%ld]+=%d" pieces to the open log line.
// Minutes that would fall in slot 0 (tomorrow) or beyond slot 90 are not
// added.
void spread_minutes(UsageImage& image, int start_slot, int hour, int minute, int minutes);

enum class UsagePrepared {
  kNothing,  // nothing to record: a length outside 0..1440, or 0 minutes
  kImage,    // `image` is the node's file with the call's minutes added
  kFailed,   // the file could not be read (logged)
};

// The node's usage image with a call's minutes added, logged as the call is
// recorded: a missing file is begun as a new one, a short one reset with the
// "resetting!" line. `created` tells that the file did not exist.
UsagePrepared prepare_usage(int node, int start_slot, int hour, int minute, int minutes,
                            UsageImage& image, bool& created);

// prepare_usage, then the image written over the file (or a new file made).
// The usage reports use it with no minutes to make a missing file.
void record_usage(int start_slot, int hour, int minute, int minutes, int node);

}  // namespace velmor

#endif  // VELMOR_CALLERS_USAGE_FILE_H_
