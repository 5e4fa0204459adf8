#include "callers/day_rollover.h"

#include <array>
#include <optional>

#include "callers/caller_list.h"
#include "config/settings.h"
#include "platform/file.h"
#include "run/activity_log.h"
#include "run/run_lock.h"
#include "run/screen.h"

namespace velmor {
namespace {

void roll_usage_file(int node) {
  std::string name = usage_file_name(node);
  log_line(" Updating usage file [%s].", name.c_str());
  // The waiting open retries any failure; a node that never had a call has
  // no file, and waiting for it would only hold up the run.
  std::optional<File> file;
  if (file_exists(name)) file = open_waiting(name, OpenMode::kReadWrite);
  if (!file) {
    log_line("!Error opening usage file for node %d, [%s].", node, name.c_str());
    return;
  }
  std::array<uint8_t, kUsageFileSize> bytes{};
  UsageImage image;
  if (file->read(bytes.data(), bytes.size()) < bytes.size()) {
    // Never carry over what another node's file left in the image.
    log_line("?Error usage file size is %ld, expecting %ld, resetting!",
             static_cast<long>(file->size()), static_cast<long>(kUsageFileSize));
    image = new_usage_image();
  } else {
    decode_usage_image(bytes.data(), image);
  }
  shift_usage_days(image);
  encode_usage_image(image, bytes.data());
  if (!file->seek(0) || !file->write(bytes.data(), bytes.size()))
    log_line("!Error writing usage file for node %d, [%s].", node, name.c_str());
}

}  // namespace

void shift_usage_days(UsageImage& image) {
  for (size_t slot = kUsageSlots - 1; slot > 0; --slot) image[slot] = image[slot - 1];
  image[0] = UsageDay{};
  image[0].inuse = 1;
}

void roll_day_over() {
  log_new(" Unlinking [%s].", kYesterdayFile);
  if (remove_file(kYesterdayFile)) log_more("  Ok.");
  log_new(" Renaming [%s]->[%s].", kTodayFile, kYesterdayFile);
  if (rename_file(kTodayFile, kYesterdayFile)) log_more("  Ok.");

  int lines = settings().lines;
  if (lines > kMaxNodes) {
    // File names hold two hex digits; a larger count is a slip in the
    // control file.
    log_line("?Lines %d above %d, using %d", lines, kMaxNodes, kMaxNodes);
    lines = kMaxNodes;
  }
  for (int node = 1; node <= lines; ++node) roll_usage_file(node);
}

void empty_todays_callers() {
  if (open_file(kTodayFile, OpenMode::kCreateWrite, Share::kDenyReadWrite)) {
    log_line(" Today's callers truncated file. [%s]", kTodayFile);
  } else {
    log_line("?Error truncating today's callers file. [%s]", kTodayFile);
  }
}

void run_maintenance(const std::string& path, bool maint_word, const Stamp& now) {
  if (maint_word) {
    screen_printf("* Maintenance ... ");
    log_line("*Maintenance.");
  } else {
    screen_eprintf("? LASTUSER file not found! - File=[%s]\n", path.c_str());
    log_line("?Error opening LASTUSER file, looking for [%s].", path.c_str());
  }
  const Stamp& lastrun = settings().lastrun;
  if (lastrun.day >= now.day || lastrun.day <= 0) {
    screen_printf("\n");
    return;
  }
  screen_printf("\xFE New day.\n");
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_new("*New day.");
  log_more("  Last run on %d/%d/%d.", day, month, year);
  roll_day_over();
  empty_todays_callers();
}

}  // namespace velmor
