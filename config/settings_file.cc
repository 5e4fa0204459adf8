#include "config/settings_file.h"

#include "config/control_file.h"
#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/coding.h"
#include "run/activity_log.h"
#include "run/clock.h"

namespace velmor {
namespace {

// The run's open settings file, from settings_load to settings_save.
File* run_settings_file = nullptr;

// One write of the whole 2434-byte image at the start of the file: a
// killed run leaves the old settings or the new, never a mix, and the file
// stays the same file, so the run lock held on it stays sound.
bool write_image(File& file) {
  auto image = encode_settings_file(settings());
  return file.seek(0) && file.write(image.data(), image.size());
}

// Reads both length-prefixed blocks. False when the file is short or its
// block lengths are not those of the record: the caller then rebuilds.
bool read_blocks(File& file, Settings& s) {
  uint8_t len[2];
  ColourBlock colours;
  MainBlock main;
  if (!file.seek(0)) return false;
  if (file.read(len, 2) != 2 || decode_u16(len) != kColourBlockSize) return false;
  if (file.read(colours.data(), colours.size()) != colours.size()) return false;
  if (file.read(len, 2) != 2 || decode_u16(len) != kMainBlockSize) return false;
  if (file.read(main.data(), main.size()) != main.size()) return false;
  decode_colour_block(colours, s);
  decode_main_block(main, s);
  return true;
}

// A damaged stamp would be believed on every run (a last run in the year 5
// million never ends a day): it alone is taken as now, and the running
// totals stay.
void check_stamp(Stamp& stamp, const char* field) {
  if (stamp_valid(stamp) || (stamp.day == 0 && stamp.secs == 0)) return;
  log_line("?Config file damaged: %s is day %d second %d, taken as now.", field, stamp.day,
           stamp.secs);
  stamp = stamp_now();
}

void rebuild(Settings& s) {
  settings_reset_main(s, stamp_now());
  read_control_file(kControlFileName, s);
}

}  // namespace

void settings_load(const std::string& exe_path, File& file, bool rebuild_flag, bool scan) {
  Settings& s = settings();
  run_settings_file = &file;
  int64_t cfg_time = file.mtime();
  if (auto exe = open_file(exe_path, OpenMode::kRead, Share::kDenyNone)) {
    if (cfg_time <= exe->mtime()) {
      log_line(" CFG is outdated by new EXE");
      rebuild_flag = true;
    }
  } else {
    log_line(" Error reading EXE file [%s]", exe_path.c_str());
  }
  if (rebuild_flag) {
    rebuild(s);
    return;
  }

  cfg_time = file.mtime();
  int64_t ctl_time = -1;
  if (auto ctl = open_file(kControlFileName, OpenMode::kRead, Share::kDenyNone)) {
    ctl_time = ctl->mtime();
  } else {
    log_line("!Error opening control file %s", kControlFileName);
  }

  if (!read_blocks(file, s)) {
    // A damaged or half-written file: start again rather than run on zeros.
    log_line("?Config file damaged, rebuilding");
    rebuild(s);
    return;
  }
  check_stamp(s.lastrun, "lastrun");
  check_stamp(s.statsfrom, "statsfrom");
  if (scan) {
    log_line(" Config scan requested, updating config");
    read_control_file(kControlFileName, s);
  } else if (ctl_time > cfg_time) {
    log_line(" Control file changed, updating config.");
    read_control_file(kControlFileName, s);
  }
}

void settings_save(File& file) {
  if (!write_image(file)) log_line("!Error writing config file %s", "velmor.cfg");
  file.close();
  if (run_settings_file == &file) run_settings_file = nullptr;
}

void settings_forget_file() { run_settings_file = nullptr; }

void settings_persist() {
  if (run_settings_file && run_settings_file->is_open()) write_image(*run_settings_file);
}

}  // namespace velmor
