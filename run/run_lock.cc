#include "run/run_lock.h"

#include <cerrno>

#include "config/settings.h"
#include "platform/console.h"
#include "run/activity_log.h"
#include "run/clock.h"
#include "run/screen_progress.h"

namespace velmor {

void pause_seconds(int seconds) {
  // What was shown and logged so far is out while the run waits.
  console_flush();
  log_flush();
  int32_t start = seconds_now();
  for (;;) {
    sleep_ms(100);
    int32_t moved = (seconds_now() - start + 86400) % 86400;
    if (moved >= seconds) return;
  }
}

RunLock take_run_lock(int wait_count) {
  RunLock lock;
  if (!file_exists(kSettingsFileName)) {
    log_new("*Creating config file");
    log_more("  [%s]", kSettingsFileName);
    lock.file = open_file(kSettingsFileName, OpenMode::kCreateNew, Share::kDenyReadWrite);
    if (lock.file || !file_exists(kSettingsFileName)) {
      lock.created = true;
      return lock;
    }
    // Another run created it first: wait for that run like any other.
  }
  auto try_open = [&] {
    if (file_writable(kSettingsFileName))
      lock.file = open_file(kSettingsFileName, OpenMode::kReadWrite, Share::kDenyReadWrite);
  };
  try_open();
  // Said once, before the first pause: the log then shows the run's begin
  // line and its wait where they happened, among the lines of the run it
  // waits for.
  if (!lock.file && wait_count > 0) log_line("-Waiting for another task.");
  while (!lock.file && wait_count > 0) {
    show_task_wait(wait_count);
    --wait_count;
    pause_seconds(2);
    show_task_wait_trying();
    try_open();
    show_task_wait_tried();
  }
  show_task_wait_end();
  if (!lock.file) {
    log_line("!Timeout waiting for another task.");
    sleep_ms(100);
  }
  return lock;
}

std::optional<File> open_waiting(const std::string& path, OpenMode mode) {
  auto file = open_file(path, mode, Share::kDenyReadWrite);
  if (file) return file;
  // Only a file that another process holds is worth waiting for: one that
  // is missing and could not be made (a report directory that does not
  // exist), or that may not be written, will be no different in a minute.
  // The open's errno stays for the caller's message.
  int open_error = errno;
  bool hopeless = !file_exists(path) || (mode != OpenMode::kRead && !file_writable(path));
  errno = open_error;
  if (hopeless) return file;
  show_open_wait_begin();
  int count = settings().timeout;
  while (!file && count > 0) {
    show_open_wait_count(count);
    --count;
    pause_seconds(10);
    file = open_file(path, mode, Share::kDenyReadWrite);
    show_open_wait_tried();
  }
  show_open_wait_end(file.has_value());
  if (!file) {
    log_more("? Timeout");
    errno = EWOULDBLOCK;
  }
  return file;
}

}  // namespace velmor
