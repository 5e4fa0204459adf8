#include "config/settings_file.h"

#include <cerrno>
#include <optional>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "config/control_file.h"
#include "config/control_mark.h"
#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/coding.h"

namespace velmor {
namespace {

// Whether the file read holds the caller log's block: written on as long as
// it does, so that a log no longer named is not read back from it.
bool file_has_log_block = false;

// One write of the whole image at the start of the file: a killed run
// leaves the old settings or the new, never a mix, and the file stays the
// same file, so the run lock held on it stays sound.
bool write_image(File& file) {
  auto image = encode_settings_file(settings());
  std::string bytes(image.begin(), image.end());
  if (file_has_log_block || settings().callerlog[0] != '\0') {
    auto block = encode_log_block(settings());
    bytes.append(block.begin(), block.end());
    file_has_log_block = true;
  }
  return file.seek(0) && file.write(bytes.data(), bytes.size());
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
  LogBlock log;
  size_t n = file.read(log.data(), log.size());
  file_has_log_block = decode_log_block(log.data(), n, s);
  if (!file_has_log_block) s.callerlog[0] = '\0';
  return true;
}

// The control file as this run read it, stored once the settings made from
// it are saved: a run that stops before that reads it again.
std::optional<ControlMark> control_mark_to_save;

// The running values that a new program keeps: everything the runs, not the
// control file, have put into the settings.
void keep_running_values(const Settings& from, Settings& to) {
  to.lastrun = from.lastrun;
  to.statsfrom = from.statsfrom;
  to.basecalls = from.basecalls;
  to.basednkb = from.basednkb;
  to.baseupkb = from.baseupkb;
  to.totalonfor = from.totalonfor;
  to.newusers = from.newusers;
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

}  // namespace

bool settings_load(const std::string& exe_path, File& file, bool created, bool scan) {
  Settings& s = settings();
  file_has_log_block = false;
  control_mark_to_save.reset();
  int64_t cfg_time = file.mtime();
  bool outdated = false;
  if (auto exe = open_file(exe_path, OpenMode::kRead, Share::kDenyNone)) {
    if (!created && cfg_time <= exe->mtime()) {
      log_line(" CFG is outdated by new EXE");
      outdated = true;
    }
  } else {
    log_line(" Error reading EXE file [%s]", exe_path.c_str());
  }

  Settings stored = s;
  bool have_stored = !created && read_blocks(file, stored);
  if (!created && !have_stored) log_line("?Config file damaged, rebuilding");
  if (have_stored) {
    check_stamp(stored.lastrun, "lastrun");
    check_stamp(stored.statsfrom, "statsfrom");
  }
  auto ctl_mark = mark_of_control_file(kControlFileName);

  if (!have_stored) {
    // Nothing to fall back on: the control file must be there and right.
    if (!ctl_mark) {
      run_fatal("No control file %s and no stored settings in this folder: nothing to run on.",
                kControlFileName);
      return false;
    }
    Settings rebuilt = s;
    settings_reset_main(rebuilt, stamp_now());
    ControlFileRead read = read_control_file(kControlFileName, rebuilt);
    if (!read.errors.empty()) {
      run_fatal("Errors in control file %s (%s), and no stored settings to run on.",
                kControlFileName, errors_text(read).c_str());
      return false;
    }
    s = rebuilt;
    control_mark_to_save = ctl_mark;
    return true;
  }

  s = stored;
  if (!ctl_mark) {
    // Stored settings need no control file; only a re-read asked for does.
    log_line("?Error opening control file %s", kControlFileName);
    if (scan)
      run_error("No control file %s to read again (letter C); the stored settings stay in force.",
                kControlFileName);
    return true;
  }
  // Changed is what differs from the file as last read; one that had
  // errors is read (and its errors named) until it changes.
  auto last_read = read_control_mark();
  bool changed = !last_read || !last_read->same_file(*ctl_mark);
  Settings fresh = stored;
  if (outdated) {
    settings_reset_main(fresh, stamp_now());
  } else if (scan) {
    log_line(" Config scan requested, updating config");
  } else if (changed) {
    log_line(" Control file changed, updating config.");
  } else if (last_read->had_errors) {
    log_line(" Control file had errors, reading it again.");
  } else {
    return true;
  }
  ControlFileRead read = read_control_file(kControlFileName, fresh);
  control_mark_to_save = ctl_mark;
  control_mark_to_save->had_errors = !read.errors.empty();
  if (!read.errors.empty()) {
    run_error("Errors in control file %s (%s); the settings stored from the last good "
              "one stay in force.",
              kControlFileName, errors_text(read).c_str());
    return true;
  }
  if (outdated) keep_running_values(stored, fresh);
  s = fresh;
  return true;
}

void settings_save(File& file) {
  // The running totals are the store's, written again by every run; the
  // settings read from the control file are flushed before the file is
  // recorded as read. A lost `lastrun` alone is harmless: it only moves on.
  if (!write_image(file) || (control_mark_to_save && !file.sync()))
    run_error("Error writing config file %s: %s", "velmor.cfg", describe_error(errno).c_str());
  else if (control_mark_to_save && !write_control_mark(*control_mark_to_save))
    run_error("Error writing [%s]: %s; the control file is read again next time.",
              kControlMarkFile, describe_error(errno).c_str());
  else if (!control_mark_to_save)
    file.start_writeback();
  control_mark_to_save.reset();
  file.close();
}

}  // namespace velmor
