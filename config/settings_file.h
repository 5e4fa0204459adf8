// The settings file "velmor.cfg": loaded at the start of a run (or rebuilt
// from defaults and the control file), written back at its end. The same
// open file is the run lock.
#ifndef VELMOR_CONFIG_SETTINGS_FILE_H_
#define VELMOR_CONFIG_SETTINGS_FILE_H_

#include <string>

#include "config/control_file.h"
#include "platform/file.h"

namespace velmor {

// Fills settings(): rebuilt when `rebuild` (the file was just created) or
// when the file is not newer than the executable; else loaded, and the
// control file re-read on top when `scan` or when it is newer than the file.
// A loaded `lastrun` or `statsfrom` that is not a valid stamp (nor none) is
// logged and taken as now.
void settings_load(const std::string& exe_path, File& file, bool rebuild, bool scan);

// Writes both blocks from the start of the file and closes it, which
// releases the run lock.
void settings_save(File& file);

// Writes both blocks to the file that settings_load was given, which stays
// open (and the lock held), so that a step that must not be repeated after a
// crash is on the disk at once. Nothing when no run has the file.
void settings_persist();

// Forgets the file that settings_load was given (for tests, whose files end
// without a save).
void settings_forget_file();

}  // namespace velmor

#endif  // VELMOR_CONFIG_SETTINGS_FILE_H_
