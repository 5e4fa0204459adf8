#include "intake/usage_record.h"

#include <cerrno>
#include <string>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "formats/usage_file.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "store/store.h"
#include "store/usage_rows.h"

namespace velmor {

void spread_minutes(int32_t day, int hour, int minute, int minutes, int32_t today,
                    const std::function<int32_t(int32_t, int, int32_t)>& add,
                    bool log_pieces) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
  int h = hour;
  int m = minute;
  int r = minutes;
  if (r > 0 && log_pieces) log_more("  Day[%d]", static_cast<int>(today - day + 1));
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
    // Tomorrow holds no minutes: a call never ends after now.
    if (day <= today && h >= 0 && h < 24) {
      int32_t before = add(day, h, share);
      if (log_pieces) log_more("  Hr[%d,%ld]+=%d", h, static_cast<long>(before), share);
    }
    r -= share;
    if (advance) ++h;
    if (h >= 24) {
      ++day;
      if (log_pieces) log_more("  Day[%d]", static_cast<int>(today - day + 1));
      h = 0;
    }
  }
}

void make_usage_file(int node) {
  std::string name = usage_file_name(node);
  if (file_exists(name)) return;
  Database& db = the_store();
  if (db.is_open() && db.ok() && db.begin()) {
    // Kept from today on: the next runs write it for their days.
    note_node(db, node, stamp_now().day);
    if (!db.commit()) {
      run_error("Error in the store %s while noting the new usage file of node %d.",
                store_failure().c_str(), node);
      db.clear_error();
    }
  }
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(new_usage_image(), reinterpret_cast<uint8_t*>(bytes.data()));
  if (!replace_file(name, bytes.data(), bytes.size(), Durability::kRenameOnly))
    log_line("!Error creating usage file for node %d, [%s]", node, name.c_str());
}

}  // namespace velmor
