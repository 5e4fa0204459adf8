// record_usage: spreads a call's minutes over the hours of the node's usage
// file, from the hour the call began.
#include <vector>

#include "callers/usage_file.h"
#include "platform/file.h"
#include "run/activity_log.h"

namespace velmor {

// Adds one call's minutes to a node's hourly counters by reading the whole usage file into an
// image, changing that and writing it all back. The file stays open with sharing denied from the
// read to the write, so the two act as one update. A length outside 0 to 1440 is logged and leaves
// the file untouched.
void record_usage(int hour, int minute, int minutes, int node) {
  if (minutes < 0 || minutes > 1440) {
    log_line("?Error, online for %u mins? (usage not recorded)", static_cast<unsigned>(minutes));
    return;
  }
  std::string name = usage_file_name(node);
  UsageImage image;
  std::optional<File> file;
  // This comes before the zero-minute test, so a call of 0 minutes still creates a missing file,
  // with empty counters.
  if (!file_exists(name)) {
    image = new_usage_image();
    file = open_file(name, OpenMode::kCreateWrite, Share::kDenyReadWrite);
    if (!file) {
      log_line("!Error creating usage file for node %d, [%s]", node, name.c_str());
      return;
    }
  } else {
    if (minutes == 0) {
      log_line("?Online for zero mins? (usage not recorded)");
      return;
    }
    log_new(" On at %d:%02d for %u mins", hour, minute, static_cast<unsigned>(minutes));
    file = open_file(name, OpenMode::kReadWrite, Share::kDenyReadWrite);
    if (!file) {
      log_line("!Error opening usage file for node %d, [%s]", node, name.c_str());
      return;
    }
    std::vector<uint8_t> bytes(kUsageFileSize);
    if (file->read(bytes.data(), bytes.size()) < kUsageFileSize) {
      log_line("?Error usage file size is %ld, expecting %ld, resetting!",
               static_cast<long>(file->size()), static_cast<long>(kUsageFileSize));
      image = new_usage_image();
    } else {
      decode_usage_image(bytes.data(), image);
    }
    // The read moved the file position; without going back, the image would land after the old
    // data instead of over it.
    file->seek(0);
  }

  int d = usage_start_day;
  int h = hour;
  int m = minute;
  int r = minutes;
  if (r > 0) log_more("  Day[%d]", d);
  // For example, 75 minutes from 23:50 give 10 to hour 23, then 60 to hour 0 and 5 to hour 1 of
  // slot d - 1.
  while (r > 0) {
    int share;
    bool advance;
    if (m > 0) {
      share = r < 60 - m ? r : 60 - m;
      m = 0;
      advance = true;
    } else if (r > 60) {
      share = 60;
      advance = true;
    } else {
      share = r;
      advance = false;
    }
    // Slots 0..90 and hours 0..23 only: a call never reaches further.
    if (d >= 0 && d < static_cast<int>(kUsageSlots) && h >= 0 && h < 24) {
      int32_t& cell = image[static_cast<size_t>(d)].minutes[static_cast<size_t>(h)];
      log_more("  Hr[%d,%ld]+=%d", h, static_cast<long>(cell), share);
      cell += share;
    }
    // Minutes outside the image are used up too, so the loop always ends.
    r -= share;
    if (advance) ++h;
    if (h >= 24) {
      --d;
      log_more("  Day[%d]", d);
      h = 0;
    }
  }

  std::vector<uint8_t> bytes(kUsageFileSize);
  encode_usage_image(image, bytes.data());
  file->write(bytes.data(), bytes.size());
}

}  // namespace velmor
