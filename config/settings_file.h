// The settings file "velmor.cfg": loaded at the start of a run (or rebuilt
// from defaults and the control file), written back at its end. The same
// open file is the run lock.
#ifndef VELMOR_CONFIG_SETTINGS_FILE_H_
#define VELMOR_CONFIG_SETTINGS_FILE_H_

#include <string>

#include "config/control_file.h"
#include "platform/file.h"

namespace velmor {

// Fills settings(). A file just made (`created`) or damaged is rebuilt from
// the defaults and the control file. Otherwise the stored settings are
// loaded, and the control file is read on top of them when `scan`, or when
// it is not the file last read (control_mark.h: its length, time or
// contents differ); when the settings file is not newer than the executable
// (a new program was installed) the settings are rebuilt from the control
// file, but the running totals, the statistics baseline and the moments of
// the last run and of the statistics' start are kept.
//
// A control file with errors never replaces stored settings: they stay in
// force, the errors are named, and every run reads it and names them again
// until it changes. A loaded `lastrun` or `statsfrom` that is not a valid
// stamp (nor none) is logged and taken as now. False (reported) when there
// is nothing to run on: no stored settings and no control file, or one with
// errors.
bool settings_load(const std::string& exe_path, File& file, bool created, bool scan);

// Writes both blocks from the start of the file, records the control file
// as read (when it was: the settings are flushed first), and closes the
// file, which releases the run lock.
void settings_save(File& file);

}  // namespace velmor

#endif  // VELMOR_CONFIG_SETTINGS_FILE_H_
