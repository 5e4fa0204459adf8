#include "base/run_lock.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/screen_progress.h"
#include "platform/console.h"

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

namespace {

std::string working_folder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : ".";
}

}  // namespace

RunLock take_run_lock(int wait_count) {
  RunLock lock;
  if (!file_exists(kSettingsFileName)) {
    log_new("*Creating config file");
    log_more("  [%s]", kSettingsFileName);
    lock.file = open_file(kSettingsFileName, OpenMode::kCreateNew, Share::kDenyReadWrite);
    if (lock.file) {
      lock.created = true;
      return lock;
    }
    int error = errno;
    if (!file_exists(kSettingsFileName)) {
      // A folder that may not be written: waiting would change nothing.
      run_fatal("Cannot create config file %s in %s: %s", kSettingsFileName,
                working_folder().c_str(), describe_error(error).c_str());
      return lock;
    }
    // Another run created it first: wait for that run like any other.
  }
  // Only another run holding the file is worth waiting for.
  bool hopeless = false;
  auto try_open = [&] {
    lock.file = open_file(kSettingsFileName, OpenMode::kReadWrite, Share::kDenyReadWrite);
    if (!lock.file && errno != EWOULDBLOCK) {
      int error = errno;
      run_fatal("Cannot open config file %s in %s for writing: %s", kSettingsFileName,
                working_folder().c_str(), describe_error(error).c_str());
      hopeless = true;
    }
  };
  try_open();
  if (hopeless) return lock;
  // Said once, before the first pause: the log then shows the run's begin
  // line and its wait where they happened, among the lines of the run it
  // waits for.
  if (!lock.file && wait_count > 0) log_line("-Waiting for another task.");
  while (!lock.file && !hopeless && wait_count > 0) {
    show_task_wait(wait_count);
    --wait_count;
    pause_seconds(2);
    show_task_wait_trying();
    try_open();
    show_task_wait_tried();
  }
  show_task_wait_end();
  if (!lock.file && !hopeless) {
    run_fatal("Timeout waiting for another task.");
    sleep_ms(100);
    run_fatal("Error opening config file %s", kSettingsFileName);
  }
  return lock;
}

std::optional<File> open_waiting(const std::string& path, OpenMode mode, int tries,
                                 int create_mode) {
  auto file = open_file(path, mode, Share::kDenyReadWrite, create_mode);
  if (file) return file;
  // Only a file that another process holds locked is worth waiting for:
  // one that is missing and could not be made, that may not be written,
  // that the disk cannot read (EIO), or a link that may not be followed
  // (EPERM) will be no different in a minute. The open's errno stays for
  // the caller's message.
  if (errno != EWOULDBLOCK) return file;
  show_open_wait_begin();
  int count = tries;
  while (!file && count > 0) {
    show_open_wait_count(count);
    --count;
    pause_seconds(10);
    file = open_file(path, mode, Share::kDenyReadWrite, create_mode);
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
