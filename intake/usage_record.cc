// Adding a call's minutes to the node's usage file, spread over the hours
// from the hour the call began.
#include <vector>

#include "intake/usage_record.h"
#include "base/activity_log.h"
#include "platform/file.h"

namespace velmor {

// Walks the call hour by hour: d, h and m mark where the next share goes, r what is left to place.
// 90 minutes from 10:40 give 20 to hour 10, 60 to hour 11 and 10 to hour 12.
void spread_minutes(UsageImage& image, int start_slot, int hour, int minute, int minutes,
                    bool log_pieces) {
  int d = start_slot;
  int h = hour;
  int m = minute;
  int r = minutes;
  if (r > 0 && log_pieces) log_more("  Day[%d]", d);
  while (r > 0) {
    int share;
    bool advance;
    // Only the first hour can begin part way through, so m is cleared after one share and later
    // shares start on the hour.
    if (m > 0) {
      share = r < 60 - m ? r : 60 - m;
      m = 0;
      advance = true;
    } else if (r > 60) {
      share = 60;
      advance = true;
    } else {
      // The last share stays in its hour. Exactly 60 left ends here too, so a call that fills hour
      // 23 does not step on to another day.
      share = r;
      advance = false;
    }
    // Slots 1..90 and hours 0..23 only: slot 0 is tomorrow, and a call
    // never reaches further back than the file.
    if (d >= 1 && d < static_cast<int>(kUsageSlots) && h >= 0 && h < 24) {
      int32_t& cell = image[static_cast<size_t>(d)].minutes[static_cast<size_t>(h)];
      if (log_pieces) log_more("  Hr[%d,%ld]+=%d", h, static_cast<long>(cell), share);
      cell += share;
    }
    // Taken off even when the slot was out of range, so that the clock still moves with the call:
    // 120 minutes from 23:00 of slot 91 lose their first 60, and the rest go to hour 0 of slot 90.
    r -= share;
    if (advance) ++h;
    if (h >= 24) {
      // Slots count back from today, so the following day has the lower number.
      --d;
      if (log_pieces) log_more("  Day[%d]", d);
      h = 0;
    }
  }
}

UsagePrepared prepare_usage(int node, int start_slot, int hour, int minute, int minutes,
                            UsageImage& image, bool& created, bool log_pieces) {
  if (minutes < 0 || minutes > 1440) {
    log_line("?Error, online for %u mins? (usage not recorded)", static_cast<unsigned>(minutes));
    return UsagePrepared::kNothing;
  }
  std::string name = usage_file_name(node);
  created = !file_exists(name);
  if (created) {
    image = new_usage_image();
  } else {
    // Checked only for a file that exists: with a missing one, 0 minutes still yield a new image,
    // which record_usage then writes out.
    if (minutes == 0) {
      log_line("?Online for zero mins? (usage not recorded)");
      return UsagePrepared::kNothing;
    }
    if (log_pieces)
      log_new(" On at %d:%02d for %u mins", hour, minute, static_cast<unsigned>(minutes));
    auto file = open_file(name, OpenMode::kRead, Share::kDenyNone);
    if (!file) {
      log_line("!Error opening usage file for node %d, [%s]", node, name.c_str());
      return UsagePrepared::kFailed;
    }
    std::vector<uint8_t> bytes(kUsageFileSize);
    // A longer file passes, since just the first kUsageFileSize bytes are asked for.
    if (file->read(bytes.data(), bytes.size()) < kUsageFileSize) {
      log_line("?Error usage file size is %ld, expecting %ld, resetting!",
               static_cast<long>(file->size()), static_cast<long>(kUsageFileSize));
      image = new_usage_image();
    } else {
      decode_usage_image(bytes.data(), image);
    }
  }
  spread_minutes(image, start_slot, hour, minute, minutes, log_pieces);
  return UsagePrepared::kImage;
}

void record_usage(int start_slot, int hour, int minute, int minutes, int node) {
  UsageImage image;
  bool created = false;
  // Both other results leave the file on disk untouched.
  if (prepare_usage(node, start_slot, hour, minute, minutes, image, created) !=
      UsagePrepared::kImage)
    return;
  std::string name = usage_file_name(node);
  // Written over the old bytes: a longer file keeps what lies beyond.
  auto file = open_file(name, created ? OpenMode::kCreateWrite : OpenMode::kReadWrite,
                        Share::kDenyReadWrite);
  if (!file) {
    if (created) {
      log_line("!Error creating usage file for node %d, [%s]", node, name.c_str());
    } else {
      log_line("!Error opening usage file for node %d, [%s]", node, name.c_str());
    }
    return;
  }
  std::vector<uint8_t> bytes(kUsageFileSize);
  encode_usage_image(image, bytes.data());
  if (!file->write(bytes.data(), bytes.size()))
    log_line("!Error writing usage file for node %d, [%s]", node, name.c_str());
}

}  // namespace velmor
