// Keeping runs and readers apart. The run lock is the settings file held open
// exclusively for the whole run; the waiting open retries an exclusive open
// every ten seconds, `timeout` times, while another process holds the file.
#ifndef VELMOR_BASE_RUN_LOCK_H_
#define VELMOR_BASE_RUN_LOCK_H_

#include <optional>
#include <string>

#include "platform/file.h"

namespace velmor {

inline constexpr char kSettingsFileName[] = "velmor.cfg";

struct RunLock {
  std::optional<File> file;
  bool created = false;
};

// Opens "velmor.cfg" exclusively, creating it when missing; waits about two
// seconds a try, `wait_count` times, while another run holds it, logging
// "-Waiting for another task." before the first pause. Gives none, with the
// error reported (run_fatal), when it timed out, or at once when the file
// cannot be made or opened for writing for any other reason (a folder or a
// file that may not be written).
RunLock take_run_lock(int wait_count);

// Opens `path` exclusively, waiting up to `tries` (the setting timeout)
// tries of ten seconds while another process holds it. On a time-out adds
// "? Timeout" to the open log line. Any other failure (a file that is
// missing and cannot be made, that may not be written, an I/O error) gives
// none at once, without waiting, errno telling why. A file it makes gets
// `create_mode` (-1: new_file_mode()).
std::optional<File> open_waiting(const std::string& path, OpenMode mode, int tries,
                                 int create_mode = -1);

// Sleeps in steps of 100 ms until the seconds-of-day clock has moved on by
// at least `seconds`, across midnight too.
void pause_seconds(int seconds);

}  // namespace velmor

#endif  // VELMOR_BASE_RUN_LOCK_H_
